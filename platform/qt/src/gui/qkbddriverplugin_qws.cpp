// QKbdDriverPlugin: base of the keyboard-driver plug-ins.

#include <QtGui/qkbddriverplugin_qws.h>

QKbdDriverPlugin::QKbdDriverPlugin(QObject *parent) : QObject(parent) {}

QKbdDriverPlugin::~QKbdDriverPlugin() {}
