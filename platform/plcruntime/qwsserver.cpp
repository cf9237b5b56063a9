/*
 * Runs a Qt application as the QWS window server inside this process and lets the host move its
 * pointer and read its display state as text. attachPointer has to come before movePointer unless
 * the server already has a mouse handler, and Qt events are handled here only while processEvents
 * runs.
 */
#include "qwsserver.h"
#include "keyecho.h"

#include <QApplication>
#include <QBrush>
#include <QImage>
#include <QTextCodec>
#include <QWSMouseHandler>
#include <QWSServer>

#include <cstdio>
#include <thread>

namespace plcrt {

namespace {

// Has no device behind it, so there is nothing to suspend or resume; positions arrive through
// movePointer.
class HostPointer : public QWSMouseHandler {
public:
    HostPointer() : QWSMouseHandler(QString::fromLatin1("host"), QString()) {}
    void resume() override {}
    void suspend() override {}
};

} // namespace

QwsServer::QwsServer(int &argc, char **argv)
    : app_(new QApplication(argc, argv, QApplication::GuiServer))
{
    QWSServer::addKeyboardFilter(new KeyEcho);
}

QwsServer::~QwsServer()
{
    // Removes the most recently added filter, which matches the constructor's as long as later
    // ones are gone.
    QWSServer::removeKeyboardFilter();
}

void QwsServer::attachPointer()
{
    if (QWSServer::mouseHandler())
        return;
    pointer_ = new HostPointer;
    QWSServer::setMouseHandler(pointer_);
}

void QwsServer::movePointer(int x, int y)
{
    // Without a handler the move is dropped; the 0 means no button is pressed.
    if (QWSMouseHandler *h = QWSServer::mouseHandler())
        h->mouseChanged(QPoint(x, y), 0);
}

void QwsServer::processEvents(std::chrono::milliseconds time)
{
    const auto end = std::chrono::steady_clock::now() + time;
    // Runs at least one pass, even for a zero time.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

std::string QwsServer::display()
{
    if (!qwsServer)
        return "no QWS server";
    char text[256];
    const QBrush &brush = qwsServer->backgroundBrush();
    // Copied out of text, because the final snprintf writes to that same buffer.
    std::string background;
    if (brush.style() == Qt::TexturePattern) {
        const QImage image = brush.textureImage();
        std::snprintf(text, sizeof text, "picture %dx%d", image.width(), image.height());
        background = text;
    } else {
        std::snprintf(text, sizeof text, "plain (brush style %d)", int(brush.style()));
        background = text;
    }
    QTextCodec *codec = QTextCodec::codecForCStrings();
    std::snprintf(text, sizeof text, "background %s, cursor %s, C-string codec %s",
                  background.c_str(), QWSServer::isCursorVisible() ? "shown" : "hidden",
                  codec ? codec->name().constData() : "none (Latin-1)");
    return text;
}

} // namespace plcrt
