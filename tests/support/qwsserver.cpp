#include "qwsserver.h"

#include <string>

std::unique_ptr<QApplication> makeQwsServer(const char *name)
{
    // QApplication keeps references to its arguments for its whole life.
    static std::string programName;
    static char *argv[2];
    static int argc;
    programName = name;
    argv[0] = &programName[0];
    argv[1] = nullptr;
    argc = 1;
    return std::unique_ptr<QApplication>(new QApplication(argc, argv, QApplication::GuiServer));
}
