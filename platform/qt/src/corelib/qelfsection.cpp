// ELF section lookup for the plug-in loader (see qelfsection_p.h).

#include "corelib/qelfsection_p.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qt_standin {

namespace {

// A read-only view of the file: every access goes through read(), which
// refuses ranges beyond the end of the file.
class FileView
{
public:
    // Accepts regular files only, since the range checks need a fixed size. For a directory, a
    // pipe or a failed open, the descriptor is closed and isOpen() returns false.
    explicit FileView(const std::string &path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st;
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
            size_ = static_cast<std::uint64_t>(st.st_size);
        else
            close();
    }
    ~FileView() { close(); }
    FileView(const FileView &) = delete;
    FileView &operator=(const FileView &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    std::uint64_t size() const { return size_; }

    bool read(std::uint64_t offset, std::uint64_t length, void *out) const
    {
        // Written as a subtraction because offset + length could wrap around. With a size of 100,
        // offset 90 and length 20, 20 exceeds the 10 bytes left and is refused; length 0 at offset
        // 100 is accepted.
        if (offset > size_ || length > size_ - offset)
            return false;
        char *p = static_cast<char *>(out);
        while (length > 0) {
            // pread may return fewer bytes than asked, hence the loop. A result of 0 means that
            // the file has shrunk since fstat, and counts as failure.
            ssize_t n = ::pread(fd_, p, length, static_cast<off_t>(offset));
            if (n <= 0)
                return false;
            p += n;
            offset += static_cast<std::uint64_t>(n);
            length -= static_cast<std::uint64_t>(n);
        }
        return true;
    }

private:
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        // Makes a second call harmless: the destructor runs after the constructor may have closed
        // the file already.
        fd_ = -1;
    }

    int fd_;
    std::uint64_t size_ = 0;
};

// Little-endian fields of the headers, independent of the host's byte order.
std::uint64_t le(const unsigned char *p, int bytes)
{
    std::uint64_t v = 0;
    // Starts at the most significant byte, which is stored last: the bytes 34 12 give 0x12, then
    // 0x1234. At most 8 bytes fit.
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Where the fields sit in the 32-bit and the 64-bit layouts.
struct Layout {
    // Names ending in At are byte offsets within their header, those ending in Size are lengths in
    // bytes.
    int headerSize;       // ELF header
    int shoffAt, shoffSize;
    int shentsizeAt, shnumAt, shstrndxAt;
    int sectionSize;      // one section header
    // name, type and link take 4 bytes in both layouts; only offset and size follow wordSize.
    int nameAt, typeAt, offsetAt, sizeAt, linkAt, wordSize;
};

const Layout layout32 = {52, 32, 4, 46, 48, 50, 40, 0, 4, 16, 20, 24, 4};
const Layout layout64 = {64, 40, 8, 58, 60, 62, 64, 0, 4, 24, 32, 40, 8};

// Such a section takes up no bytes in the file, so it has no contents to return.
const std::uint32_t SHT_NOBITS_TYPE = 8;
const std::uint16_t SHN_UNDEF_INDEX = 0;
const std::uint16_t SHN_LORESERVE_INDEX = 0xff00;
const std::uint16_t SHN_XINDEX_INDEX = 0xffff;

struct Section {
    std::uint64_t name, type, offset, size;
};

} // namespace

// Works inwards from identification to header, section table, name table and section, checking
// each before using it to find the next. contents is meaningful only when the result is Found.
ElfSectionResult readElfSection(const std::string &path, const char *name, std::string *contents)
{
    FileView file(path);
    if (!file.isOpen())
        return ElfSectionResult::Unreadable;

    unsigned char ident[16];
    if (!file.read(0, sizeof ident, ident) || std::memcmp(ident, "\x7f" "ELF", 4) != 0)
        return ElfSectionResult::NotElf;
    const Layout *l = ident[4] == 1 ? &layout32 : ident[4] == 2 ? &layout64 : nullptr;
    if (!l || ident[5] != 1 /* little endian */)
        return ElfSectionResult::NotElf;

    // Large enough for either layout: 52 bytes are read for 32-bit files, 64 for 64-bit ones.
    unsigned char header[64];
    if (!file.read(0, l->headerSize, header))
        return ElfSectionResult::Corrupt;
    const std::uint64_t shoff = le(header + l->shoffAt, l->shoffSize);
    const std::uint64_t shentsize = le(header + l->shentsizeAt, 2);
    std::uint64_t shnum = le(header + l->shnumAt, 2);
    std::uint64_t shstrndx = le(header + l->shstrndxAt, 2);
    if (shoff == 0)
        return ElfSectionResult::NoSection;
    // Larger entries are accepted and used as the stride, with only the known part read. The test
    // also rules out a zero divisor in sectionAt.
    if (shentsize < static_cast<std::uint64_t>(l->sectionSize))
        return ElfSectionResult::Corrupt;

    auto sectionAt = [&](std::uint64_t index, Section *s) {
        unsigned char raw[64];
        // Limiting the index first keeps the multiplication and the sum from overflowing. With
        // 1000 bytes, shoff 800 and entries of 64, 200 / 64 allows index 3; read() then refuses
        // it, as 992 + 64 passes the end.
        if (index > (file.size() - std::min(file.size(), shoff)) / shentsize
            || !file.read(shoff + index * shentsize, l->sectionSize, raw))
            return false;
        s->name = le(raw + l->nameAt, 4);
        s->type = le(raw + l->typeAt, 4);
        s->offset = le(raw + l->offsetAt, l->wordSize);
        s->size = le(raw + l->sizeAt, l->wordSize);
        return true;
    };

    // Very large tables keep their real count and string-table index in
    // section header 0.
    Section first;
    if (!sectionAt(0, &first))
        return ElfSectionResult::Corrupt;
    // A count of 0 in the ELF header means that the size field of section 0 holds the real one.
    if (shnum == 0)
        shnum = first.size;
    if (shstrndx == SHN_XINDEX_INDEX) {
        // Section has no link field, so header 0 is read once more for it.
        unsigned char raw[64];
        if (!file.read(shoff, l->sectionSize, raw))
            return ElfSectionResult::Corrupt;
        shstrndx = le(raw + l->linkAt, 4);
    } else if (shstrndx >= SHN_LORESERVE_INDEX) {
        return ElfSectionResult::Corrupt;
    }
    if (shstrndx == SHN_UNDEF_INDEX || shstrndx >= shnum)
        return ElfSectionResult::Corrupt;

    Section strings;
    // Checked before names is allocated, so a false size cannot ask for more memory than the file
    // has bytes.
    if (!sectionAt(shstrndx, &strings) || strings.offset > file.size()
        || strings.size > file.size() - strings.offset)
        return ElfSectionResult::Corrupt;
    std::string names(strings.size, '\0');
    if (!file.read(strings.offset, strings.size, names.data()))
        return ElfSectionResult::Corrupt;

    const std::size_t wanted = std::strlen(name);
    // Entry 0 is reserved. A false count cannot keep this running, because sectionAt fails once
    // the index leaves the file.
    for (std::uint64_t i = 1; i < shnum; ++i) {
        Section s;
        if (!sectionAt(i, &s))
            return ElfSectionResult::Corrupt;
        // The terminating zero is compared too, so looking for ".text" does not match ".text.hot".
        // The first section with the name decides the result.
        if (s.name >= names.size() || names.size() - s.name < wanted + 1
            || names.compare(s.name, wanted + 1, name, wanted + 1) != 0)
            continue;
        if (s.type == SHT_NOBITS_TYPE || s.offset > file.size() || s.size > file.size() - s.offset)
            return ElfSectionResult::Corrupt;
        contents->assign(s.size, '\0');
        if (!file.read(s.offset, s.size, contents->data()))
            return ElfSectionResult::Corrupt;
        return ElfSectionResult::Found;
    }
    return ElfSectionResult::NoSection;
}

} // namespace qt_standin
