// The window-system side of the PC host: on the panel the PLC runtime
// process is also the QWS server, so the host can make its process the
// server too (QApplication as GuiServer). The server's pointer is a mouse
// handler that the host moves itself, and every key event that reaches the
// server is echoed on standard output.
#pragma once

#include <chrono>
#include <memory>
#include <string>

class QApplication;
class QWSMouseHandler;

namespace plcrt {

class QwsServer {
public:
    // Must be made in the thread that then calls processEvents().
    QwsServer(int &argc, char **argv);
    ~QwsServer();
    QwsServer(const QwsServer &) = delete;
    QwsServer &operator=(const QwsServer &) = delete;

    // Gives the server its pointer (a mouse handler of the host) when it has none.
    void attachPointer();
    void movePointer(int x, int y);

    // Runs the server's event loop (key events from its keyboard driver) for about `time`.
    void processEvents(std::chrono::milliseconds time);

    // What the display shows: background, cursor and the C-string codec.
    static std::string display();

private:
    std::unique_ptr<QApplication> app_;
    QWSMouseHandler *pointer_ = nullptr;   // owned by the server
};

} // namespace plcrt
