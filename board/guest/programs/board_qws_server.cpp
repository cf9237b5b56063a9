// board_qws_server: the QWS server of the emulated board's keypad test.
// The server opens its keyboard from QWS_KEYBOARD, as the panel's does, and
// every key event that reaches its keyboard filter is printed:
//
//   key: unicode=0x0031 key=0x00000031 modifiers=0x00000000 press
//
// Standard input takes commands while the event loop runs: "ping" is
// answered with "pong" (the loop is alive), "quit" ends the server.
#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QWSServer>

#include "keyecho.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Reads the commands where the notifier's activation arrives, so that no
// meta-object code is needed.
class Commands : public QSocketNotifier {
public:
    Commands() : QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read) {}

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::SockAct)
            return QSocketNotifier::event(e);
        char buf[256];
        ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            setEnabled(false);
            QCoreApplication::quit();
            return true;
        }
        pending_.append(buf, size_t(n));
        size_t end;
        while ((end = pending_.find('\n')) != std::string::npos) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (line == "ping") {
                std::printf("pong\n");
                std::fflush(stdout);
            } else if (line == "quit") {
                QCoreApplication::quit();
            }
        }
        return true;
    }

private:
    std::string pending_;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv, QApplication::GuiServer);
    QWSServer::addKeyboardFilter(new plcrt::KeyEcho);
    Commands commands;
    std::printf("server ready\n");
    std::fflush(stdout);
    const int status = app.exec();
    QWSServer::removeKeyboardFilter();
    return status;
}
