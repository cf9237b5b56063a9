// The GUI application object: a client or the window-system server.

#include "qapplication.h"
#include "qwindowsystem_qws.h"

QApplication::QApplication(int &argc, char **argv, Type type) : QCoreApplication(argc, argv)
{
    init(type);
}

void QApplication::init(Type type)
{
    // The server is a child of the application and goes with it.
    if (type == GuiServer && !qwsServer)
        new QWSServer(0, this);
}

QApplication::~QApplication() {}

int QApplication::exec()
{
    return QCoreApplication::exec();
}
