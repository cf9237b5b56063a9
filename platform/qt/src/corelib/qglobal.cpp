#include <QtGlobal>

const char *qVersion()
{
    return QT_VERSION_STR;
}
