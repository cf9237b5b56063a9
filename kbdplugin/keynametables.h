#ifndef KEYNAMETABLES_H
#define KEYNAMETABLES_H

// One row of a name table: an ASCII name and the number it stands for.
struct KeyNameRow
{
    const char *name;
    int value;
};

// Linux input event codes by their KEY_ and BTN_ names (upper case).
extern const KeyNameRow scancodeNameTable[];
extern const int scancodeNameTableSize;

// Qt key codes by "key_" and the lower-case Qt::Key enumerator name.
extern const KeyNameRow qtKeyNameTable[];
extern const int qtKeyNameTableSize;

// Qt keyboard modifier bits by lower-case name.
extern const KeyNameRow modifierNameTable[];
extern const int modifierNameTableSize;

#endif // KEYNAMETABLES_H
