/*
 * Turns key map names into numbers: each function trims its argument and brings it to its table's
 * letter case, then one shared linear search compares it exactly.
 */
#include "keynames.h"
#include "keynametables.h"

#include <QString>
#include <Qt>

namespace {

// The first matching row wins, so the order of rows matters if a name occurs twice.
int lookUp(const QString &name, const KeyNameRow *table, int rows, int notFound)
{
    for (int i = 0; i < rows; ++i) {
        if (name == table[i].name())
            return table[i].value;
    }
    return notFound;
}

} // namespace

int scancodeFromName(const char *name)
{
    return lookUp(QString::fromAscii(name).trimmed().toUpper(),
                  scancodeNameTable, scancodeNameTableSize, -1);
}

int qtKeyFromName(const char *name)
{
    return lookUp(QString::fromAscii(name).trimmed().toLower(),
                  qtKeyNameTable, qtKeyNameTableSize, Qt::Key_unknown);
}

int modifierFromName(const char *name)
{
    return lookUp(QString::fromAscii(name).trimmed().toLower(),
                  modifierNameTable, modifierNameTableSize, 0);
}
