/*
 * Creates the GuiServer QApplication on the first call, with static arguments because Qt keeps
 * referring to them.
 */
#include "qwsserver.h"

#include <QApplication>

namespace fuzz {

void startQwsServer()
{
    static char name[] = "panel-fuzz";
    static char *argv[] = {name, nullptr};
    static int argc = 1;
    static QApplication *app = new QApplication(argc, argv, QApplication::GuiServer);
    (void)app;
}

} // namespace fuzz
