#ifndef TEST_SUPPORT_ELFSYMBOLS_H
#define TEST_SUPPORT_ELFSYMBOLS_H

#include <elf.h>

#include <cstddef>
#include <set>
#include <string>

namespace elfsymbols_detail {

template <typename Ehdr, typename Shdr, typename Sym>
std::set<std::string> definedDynamicSymbols(const std::string &image)
{
    std::set<std::string> names;
    const char *base = image.data();
    auto *eh = reinterpret_cast<const Ehdr *>(base);
    auto *sections = reinterpret_cast<const Shdr *>(base + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM)
            continue;
        const char *strings = base + sections[sections[i].sh_link].sh_offset;
        auto *syms = reinterpret_cast<const Sym *>(base + sections[i].sh_offset);
        size_t count = sections[i].sh_size / sizeof(Sym);
        for (size_t s = 1; s < count; ++s) {
            unsigned bind = syms[s].st_info >> 4;
            if (syms[s].st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK))
                names.insert(strings + syms[s].st_name);
        }
    }
    return names;
}

} // namespace elfsymbols_detail

// The names a shared object defines for others in its dynamic symbol
// table (global and weak, not the undefined ones it imports), from the
// file's bytes; the caller has checked the ELF magic.
inline std::set<std::string> definedDynamicSymbols(const std::string &image)
{
    return image[EI_CLASS] == ELFCLASS32
        ? elfsymbols_detail::definedDynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(image)
        : elfsymbols_detail::definedDynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(image);
}

#endif
