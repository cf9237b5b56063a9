#ifndef QXMLNULS_P_H
#define QXMLNULS_P_H

#include <QtGlobal>

#include <cstddef>
#include <vector>

// What Qt's XML reader does with a NUL character of its decoded input.
//
// The reader reads a run of characters (text, blanks, a name, a quoted
// value) in one go, and a NUL ends such a run: the NUL is dropped, and the
// character after it is read as the start of a new token. A NUL read where
// a token starts (at the first character, right after markup, a reference
// or another dropped NUL) or anywhere inside a comment, a processing
// instruction, a DOCTYPE or a CDATA section is, for the reader, the end of
// the input so far: a premature end of the document, after which reading
// resumes. A NUL that cuts a name (of a tag, an attribute or a reference)
// short while a character of the name follows it breaks the document: not
// well-formed, and nothing after it is read.
struct XmlNulStop
{
    std::size_t index;  // of the NUL in the decoded characters
    bool notWellFormed; // else a premature end
};

// The NULs of `units` that stop the reader, in order; every other NUL is
// dropped. The list ends with the first not-well-formed one.
std::vector<XmlNulStop> xmlNulStops(const std::vector<ushort> &units);

#endif
