// The QWS server's state and its keyboard and mouse handler bases.

#include "qwindowsystem_qws.h"
#include "qkbd_qws.h"
#include "qkbddriverfactory_qws.h"
#include "qkeydelivery_p.h"
#include "qmouse_qws.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <signal.h>

// Set by the QWSServer constructor and cleared by its destructor; null means that this process has
// no server at the moment.
QWSServer *qwsServer = 0;

namespace {

struct ServerState
{
    std::vector<QWSServer::KeyboardFilter *> keyFilters; // oldest first
    std::vector<QWSMouseHandler *> mouseHandlers;        // primary first
    std::vector<QWSKeyboardHandler *> keyboardHandlers;  // primary first
    QBrush background{Qt::SolidPattern};
    bool cursorVisible = true;
    QPoint mousePosition;
};

ServerState &state()
{
    static ServerState *s = new ServerState; // lives as long as the process
    return *s;
}

// Screen size from the "size=WxH" option of QWS_DISPLAY, else 640x480.
QSize screenSize()
{
    int w = 640, h = 480;
    if (const char *disp = std::getenv("QWS_DISPLAY")) {
        const char *p = std::strstr(disp, "size=");
        // Accepts "size=" just at the start or after a colon: in "a:xsize=9x9:size=800x480" the
        // first hit follows an x and is passed over, giving 800x480.
        while (p && p != disp && p[-1] != ':')
            p = std::strstr(p + 1, "size=");
        if (p) {
            char *end = 0;
            long pw = std::strtol(p + 5, &end, 10);
            if (end && *end == 'x') {
                long ph = std::strtol(end + 1, &end, 10);
                // Both numbers have to be positive and below 65536, or neither is used. "size=800"
                // has no x and keeps 640x480.
                if (pw > 0 && ph > 0 && pw < 65536 && ph < 65536) {
                    w = static_cast<int>(pw);
                    h = static_cast<int>(ph);
                }
            }
        }
    }
    return QSize(w, h);
}

// Centers the position on first use, so a mouse handler made before the server also starts in
// mid-screen.
QPoint &mousePosition()
{
    static bool initialised = false;
    if (!initialised) {
        QSize s = screenSize();
        state().mousePosition = QPoint(s.width() / 2, s.height() / 2);
        initialised = true;
    }
    return state().mousePosition;
}

void ignoreSignal(int) {}

// Ends the server by the signal it got, as if it had no handler.
void endBySignal(int sig)
{
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, 0);
    raise(sig); // pending until this handler returns
}

void setHandler(int sig, void (*handler)(int), int flags)
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, 0);
}

// The server process's own handlers, which stay when the server goes: a
// broken pipe to a client (or anywhere) does not end it, a request to end
// does so by the same signal, and a child's end is noted for children of
// Qt's own only (this server starts none), so nobody else's is reaped.
void installServerSignalHandlers()
{
    setHandler(SIGPIPE, ignoreSignal, SA_RESTART);
    const int ending[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
    for (int sig : ending)
        setHandler(sig, endBySignal, SA_RESTART);
    setHandler(SIGCHLD, ignoreSignal, SA_NOCLDSTOP);
}

} // namespace

// ---------------------------------------------------------------- QWSServer

QWSServer::QWSServer(int flags, QObject *parent) : QObject(parent)
{
    if (qwsServer)
        qWarning("QWSServer: there should be only one server");
    qwsServer = this;
    installServerSignalHandlers();
    QSize s = screenSize();
    mousePosition() = QPoint(s.width() / 2, s.height() / 2);
    state().cursorVisible = true;
    state().background = QBrush(Qt::SolidPattern);
    if (!(flags & DisableKeyboard))
        openKeyboard();
}

QWSServer::~QWSServer()
{
    closeMouse();
    closeKeyboard();
    // A second server takes over the pointer, so the first must not clear it when it goes.
    if (qwsServer == this)
        qwsServer = 0;
}

void QWSServer::addKeyboardFilter(KeyboardFilter *f)
{
    if (f)
        state().keyFilters.push_back(f);
}

void QWSServer::removeKeyboardFilter()
{
    std::vector<KeyboardFilter *> &v = state().keyFilters;
    if (v.empty())
        return;
    KeyboardFilter *f = v.back();
    v.pop_back();
    delete f;
}

void QWSServer::processKeyEvent(int unicode, int keycode, Qt::KeyboardModifiers modifiers,
                                bool isPress, bool autoRepeat)
{
    // Newest first; a filter may add or remove filters, so walk a copy.
    std::vector<KeyboardFilter *> filters = state().keyFilters;
    // The first filter to return true swallows the event: with A and then B added, B is asked
    // first, and if it accepts, neither A nor the client gets the key.
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
        const std::vector<KeyboardFilter *> &now = state().keyFilters;
        // A filter called earlier may have deleted this one, so its address is looked up before
        // use. Filters added meanwhile wait for the next key.
        if (std::find(now.begin(), now.end(), *it) == now.end())
            continue;
        if ((*it)->filter(unicode, keycode, static_cast<int>(modifiers), isPress, autoRepeat))
            return;
    }
    sendKeyEvent(unicode, keycode, modifiers, isPress, autoRepeat);
}

void QWSServer::sendKeyEvent(int unicode, int keycode, Qt::KeyboardModifiers modifiers,
                             bool isPress, bool autoRepeat)
{
    // The only client is this process, which is also the server.
    qt_deliverKeyToClient(unicode, keycode, modifiers, isPress, autoRepeat);
}

void QWSServer::sendMouseEvent(const QPoint &pos, int, int)
{
    // Only the position is recorded; button state and wheel go no further.
    mousePosition() = pos;
}

QWSMouseHandler *QWSServer::mouseHandler()
{
    const std::vector<QWSMouseHandler *> &v = state().mouseHandlers;
    return v.empty() ? 0 : v.front();
}

void QWSServer::setMouseHandler(QWSMouseHandler *mh)
{
    if (!mh)
        return;
    std::vector<QWSMouseHandler *> &v = state().mouseHandlers;
    // Removing an earlier entry keeps each handler in the list once; twice would make closeMouse()
    // delete it twice. With [A, B], setting B gives [B, A].
    v.erase(std::remove(v.begin(), v.end(), mh), v.end());
    v.insert(v.begin(), mh);
}

QWSKeyboardHandler *QWSServer::keyboardHandler()
{
    const std::vector<QWSKeyboardHandler *> &v = state().keyboardHandlers;
    return v.empty() ? 0 : v.front();
}

// Hands kh to the server, which deletes it in closeKeyboard(). It becomes the primary handler, the
// previous one staying behind it; null is ignored and doesn't clear the list.
void QWSServer::setKeyboardHandler(QWSKeyboardHandler *kh)
{
    if (!kh)
        return;
    std::vector<QWSKeyboardHandler *> &v = state().keyboardHandlers;
    v.erase(std::remove(v.begin(), v.end(), kh), v.end());
    v.insert(v.begin(), kh);
}

void QWSServer::setBackground(const QBrush &brush)
{
    state().background = brush;
}

const QBrush &QWSServer::backgroundBrush() const
{
    return state().background;
}

void QWSServer::setCursorVisible(bool visible)
{
    state().cursorVisible = visible;
}

bool QWSServer::isCursorVisible()
{
    return state().cursorVisible;
}

void QWSServer::closeMouse()
{
    std::vector<QWSMouseHandler *> v;
    // The list is emptied before any delete, so code run by a destructor finds no handler that is
    // half gone.
    v.swap(state().mouseHandlers);
    for (QWSMouseHandler *h : v)
        delete h;
}

// QWS_KEYBOARD lists the keyboard drivers, separated by blanks, each as
// "<driver>[:<device>]"; QKbdDriverFactory makes their handlers, the first
// one becoming the primary handler. Unset, empty or "None": no keyboard.
void QWSServer::openKeyboard()
{
    // Also deletes handlers given through setKeyboardHandler(), so opening again starts from an
    // empty list.
    closeKeyboard();
    const char *env = std::getenv("QWS_KEYBOARD");
    const QString keyboards = QString::fromLocal8Bit(env ? env : "");
    if (keyboards == QLatin1String("None"))
        return;
    const QStringList specs = keyboards.split(QLatin1Char(' '), QString::SkipEmptyParts);
    for (int i = 0; i < specs.size(); ++i) {
        const QString &spec = specs.at(i);
        // Splits at the first colon, so a device may hold more of them: "usb:/dev/x:y" gives
        // driver "usb" and device "/dev/x:y".
        const int colon = spec.indexOf(QLatin1Char(':'));
        const QString driver = colon < 0 ? spec : spec.left(colon);
        const QString device = colon < 0 ? QString() : spec.mid(colon + 1);
        // Appending keeps the order of the variable. A driver that can't be made is warned about
        // and passed over, so the next one that works can become primary.
        if (QWSKeyboardHandler *handler = QKbdDriverFactory::create(driver, device))
            state().keyboardHandlers.push_back(handler);
        else
            qWarning("Keyboard type %s:%s unsupported", driver.toLocal8Bit().constData(),
                     device.toLocal8Bit().constData());
    }
}

void QWSServer::closeKeyboard()
{
    std::vector<QWSKeyboardHandler *> v;
    v.swap(state().keyboardHandlers);
    for (QWSKeyboardHandler *h : v)
        delete h;
}

// ---------------------------------------------------------------- handlers

QWSKeyboardHandler::QWSKeyboardHandler() {}

// As in Qt, a handler deleted by anyone but the server stays registered:
// the server owns its handlers and deletes them in closeKeyboard().
QWSKeyboardHandler::~QWSKeyboardHandler() {}

void QWSKeyboardHandler::processKeyEvent(int unicode, int keycode,
                                         Qt::KeyboardModifiers modifiers, bool isPress,
                                         bool autoRepeat)
{
    QWSServer::processKeyEvent(unicode, keycode, modifiers, isPress, autoRepeat);
}

QWSMouseHandler::QWSMouseHandler(const QString &, const QString &) : mousePos(mousePosition())
{
}

// As in Qt, a handler deleted by anyone but the server stays registered
// (mouseHandler() then returns a dangling pointer): the server owns its
// handlers and deletes them in closeMouse().
QWSMouseHandler::~QWSMouseHandler() {}

// pos is stored as given; a driver whose values may leave the screen has to call limitToScreen()
// first.
void QWSMouseHandler::mouseChanged(const QPoint &pos, int bstate, int wheel)
{
    mousePos = pos;
    QWSServer::sendMouseEvent(pos, bstate, wheel);
}
