#ifndef NAMEHINTS_H
#define NAMEHINTS_H

#include <QString>

// Hints for names that a key map writer mistyped: the known name closest to
// `name` by edit distance (letters inserted, removed, replaced or swapped
// with their neighbour), when it is close enough to be a slip of the
// keyboard: at most a third of the letters differ, at least one may. A
// name that one of the two abbreviates (KEY_ESC and KEY_ESCAPE, key_esc and
// key_escape) is as close as one letter. Empty when nothing is that close.
// Of names equally close, the one with fewer edits wins, then the first in
// the list.
QString nearestName(const QString &name, const char *const *names, int count);

// The name of the driver's table that a scancode, Qt key or modifier name
// it does not know most likely means. The name is first spelt as the table
// spells its names: scancodes with KEY_ (ESC for KEY_ESC); Qt keys with
// key_ and without Qt:: (Qt::Key_2 and 2 for key_2, as Qt's documentation
// writes them); modifiers without Qt:: and Modifier (Qt::ShiftModifier for
// shift). A name so spelt that the table holds is the hint; otherwise the
// nearest name to it. Empty when nothing is close.
QString scancodeHint(const QString &written);
QString qtKeyHint(const QString &written);
QString modifierHint(const QString &written);

#endif // NAMEHINTS_H
