#ifndef KBDKEYMAP_XMLTEXTSCAN_H
#define KBDKEYMAP_XMLTEXTSCAN_H

// A key map's bytes scanned for what Qt's XML reader met in them: its NUL
// bytes, the byte at which it stands at a line and column and back, the
// end tag and the bare & before the place it stopped. What the checks tell
// the key map's writer of an XML error rests on these.

#include "keymapevents.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A UTF-16 text, by its byte order mark.
bool isUtf16(const QByteArray &bytes);

// The NUL bytes of a key map as Qt's XML reader met them, at lines and
// columns counted as the reader counts them. The reader drops a NUL that it
// reads past. When it stopped at an error right after a NUL, that NUL ended
// its input (a premature end of the document) or cut a name short (not well
// formed), and it read nothing after it. A NUL as the first byte, before a
// '<', makes the reader take the file for UTF-16, as a byte order mark
// does: a stray NUL when another character follows the '<', else the NUL
// bytes are parts of the file's UTF-16 characters.
struct NulBytes
{
    NulBytes() : firstBeforeMarkup(false), stopped(false) {}

    bool firstBeforeMarkup;
    QList<KeyMapPlace> dropped;
    bool stopped;
    KeyMapPlace stop;
};

NulBytes nulBytes(const QByteArray &bytes, const KeyMapInputEnd &end);

// The byte of `bytes` at which the XML reader stands at `place`; the size
// of `bytes` when it lies beyond.
int byteAt(const QByteArray &bytes, const KeyMapPlace &place);
// Where the XML reader stands at the byte `byte` of `bytes`.
KeyMapPlace placeOfByte(const QByteArray &bytes, int byte);
// The name of the end tag that ends right before `byte`, if one does.
QString endTagBefore(const QByteArray &bytes, int byte);
// The first & up to `last` (a byte) that starts no reference, outside
// comments, CDATA sections and processing instructions, where an & is
// plain text; -1 when there is none. The XML reader stops at such an &.
int bareAmpersand(const QByteArray &bytes, int last);

#endif // KBDKEYMAP_XMLTEXTSCAN_H
