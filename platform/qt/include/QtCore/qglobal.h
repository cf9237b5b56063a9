#ifndef QGLOBAL_H
#define QGLOBAL_H

// Placeholder until the stand-in's global header is written.
#define QT_VERSION_STR "4.8.7"
#define QT_VERSION 0x040807
#define Q_CORE_EXPORT __attribute__((visibility("default")))
#define Q_GUI_EXPORT __attribute__((visibility("default")))

Q_CORE_EXPORT const char *qVersion();

#endif
