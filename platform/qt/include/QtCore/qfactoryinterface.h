#ifndef QFACTORYINTERFACE_H
#define QFACTORYINTERFACE_H

// Base interface of every plug-in factory: the keys (driver, style, codec
// names...) that the plug-in can create objects for.

#include "qglobal.h"
#include "qobject.h"
#include "qstringlist.h"

struct Q_CORE_EXPORT QFactoryInterface
{
    virtual ~QFactoryInterface() {}
    virtual QStringList keys() const = 0;
};

Q_DECLARE_INTERFACE(QFactoryInterface, "com.trolltech.Qt.QFactoryInterface")

#endif
