#ifndef KEYNAMETABLES_H
#define KEYNAMETABLES_H

// The names of all three tables lie in one block of text, and a row holds
// its name's offset in that block instead of a pointer: the tables are then
// plain constant data, which the dynamic loader never has to relocate.
struct KeyNameText;
extern const KeyNameText keyNameText;

// One row of a name table: an ASCII name and the number it stands for.
struct KeyNameRow
{
    unsigned short nameOffset;
    int value;

    const char *name() const
    {
        return reinterpret_cast<const char *>(&keyNameText) + nameOffset;
    }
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
