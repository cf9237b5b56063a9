#ifndef AT91SAM926XKBDDRIVERPLUGIN_H
#define AT91SAM926XKBDDRIVERPLUGIN_H

#include <QKbdDriverPlugin>
#include <QString>
#include <QStringList>

class QWSKeyboardHandler;

// Entry point of libkbdkeymap: the keyboard-driver plug-in through which
// the QWS server makes the keypad's handler. It serves one driver key,
// "at91sam926xkbdhandler", in any letter case; the handler finds its
// event device and key map by itself, so the device given by the server
// is not used.
class AT91SAM926xKbdDriverPlugin : public QKbdDriverPlugin
{
    Q_OBJECT

public:
    AT91SAM926xKbdDriverPlugin(QObject *parent = 0);
    virtual ~AT91SAM926xKbdDriverPlugin();

    // The one driver key, "at91sam926xkbdhandler".
    QStringList keys() const;
    // A new AT91SAM926xKbdHandler, owned by the caller, when `driver` is
    // the driver key in any letter case (nothing trimmed); else null.
    // Reports the call and the handler's creation on standard output.
    QWSKeyboardHandler *create(const QString &driver, const QString &device);
};

#endif
