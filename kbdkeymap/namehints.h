#ifndef NAMEHINTS_H
#define NAMEHINTS_H

#include <QString>

struct KeyNameRow;

// Hints for names that a key map writer mistyped: the known name closest to
// `name` by edit distance (letters inserted, removed or replaced), when it is
// close enough to be a slip of the keyboard: at most a third of the letters
// differ, at least one may. Empty when nothing is that close. Of names
// equally close, the first in the list wins.
QString nearestName(const QString &name, const char *const *names, int count);
QString nearestRowName(const QString &name, const KeyNameRow *rows, int count);

#endif // NAMEHINTS_H
