/*
 * Offers one driver key to Qt's plug-in loader and builds the keypad handler when that key is
 * requested.
 */
#include "at91sam926xkbddriverplugin.h"
#include "at91sam926xkbdhandler.h"

#include <QtPlugin>

#include <stdio.h>

namespace {

// Must stay in lower case: create() lowers the requested name before comparing, so a capital here
// would match nothing.
const char driverKey[] = "at91sam926xkbdhandler";

void announce(const char *line)
{
    fputs(line, stdout);
    // Stdout may be buffered when it is not a terminal; flushing shows the line before the
    // handler's constructor runs.
    fflush(stdout);
}

} // namespace

AT91SAM926xKbdDriverPlugin::AT91SAM926xKbdDriverPlugin(QObject *parent)
    : QKbdDriverPlugin(parent)
{
}

AT91SAM926xKbdDriverPlugin::~AT91SAM926xKbdDriverPlugin()
{
}

QStringList AT91SAM926xKbdDriverPlugin::keys() const
{
    return QStringList(QLatin1String(driverKey));
}

QWSKeyboardHandler *AT91SAM926xKbdDriverPlugin::create(const QString &driver,
                                                       const QString &device)
{
    Q_UNUSED(device);
    announce("[ AT91SAM926xKbdDriverPlugin:create ]\n");
    if (driver.toLower() != QLatin1String(driverKey))
        return 0;
    announce("[ Loading AT91SAM926xKbdHandler ]\n");
    return new AT91SAM926xKbdHandler;
}

Q_EXPORT_PLUGIN2(kbdkeymap, AT91SAM926xKbdDriverPlugin)
