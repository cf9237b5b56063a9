// The GUI application object: a client or the window-system server.

#include "qapplication.h"
#include "qwindowsystem_qws.h"

#include <cstring>

static QApplication::Type appType = QApplication::Tty;

QApplication::QApplication(int &argc, char **argv) : QCoreApplication(argc, argv)
{
    Type t = GuiClient;
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "-qws") == 0)
            t = GuiServer;
    init(t);
}

QApplication::QApplication(int &argc, char **argv, bool GUIenabled)
    : QCoreApplication(argc, argv)
{
    init(GUIenabled ? GuiClient : Tty);
}

QApplication::QApplication(int &argc, char **argv, Type type) : QCoreApplication(argc, argv)
{
    init(type);
}

void QApplication::init(Type type)
{
    appType = type;
    // The server is a child of the application and goes with it.
    if (type == GuiServer && !qwsServer)
        new QWSServer(0, this);
}

QApplication::~QApplication()
{
    appType = Tty;
}

QApplication::Type QApplication::type()
{
    return appType;
}

int QApplication::exec()
{
    return QCoreApplication::exec();
}
