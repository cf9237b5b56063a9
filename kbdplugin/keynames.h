#ifndef KEYNAMES_H
#define KEYNAMES_H

// Lookups of the names used in a key map file. Each takes an 8-bit name,
// ignores surrounding white space and the case of letters, and returns the
// value of the matching table row, or its not-found value.

// Linux input event code; -1 when the name is unknown.
int scancodeFromName(const char *name);

// Qt::Key value; Qt::Key_unknown (0x01FFFFFF) when the name is unknown.
int qtKeyFromName(const char *name);

// Qt::KeyboardModifier bit; 0 when the name is unknown.
int modifierFromName(const char *name);

#endif // KEYNAMES_H
