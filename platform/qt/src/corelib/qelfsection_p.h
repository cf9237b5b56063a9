#ifndef QELFSECTION_P_H
#define QELFSECTION_P_H

// Reads one named section of an ELF file from disk without loading it:
// the plug-in loader takes a plug-in's verification text from its
// ".qtplugin" section before it lets the dynamic linker run any code.
// Private to the stand-in's implementation (C++17).

#include <string>

namespace qt_standin {

enum class ElfSectionResult {
    Found,        // the section exists; its bytes are in `contents`
    NoSection,    // a valid ELF file without that section
    NotElf,       // no ELF header, or not a little-endian 32/64-bit file
    Corrupt,      // headers or the section point outside the file
    Unreadable    // the file cannot be opened or read
};

// Looks for the section `name` in the ELF file at `path`. Every offset and
// size taken from the file is checked against the file's length.
ElfSectionResult readElfSection(const std::string &path, const char *name, std::string *contents);

} // namespace qt_standin

#endif
