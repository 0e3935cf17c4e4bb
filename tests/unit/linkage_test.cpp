// The built tool needs the C library alone, whichever compiler built it:
// its NEEDED entries, read from the binary's dynamic section.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#if __has_include(<elf.h>)
#include <elf.h>
// Defined only where the header exists, and it chooses between the real test and the one that
// skips itself.
#define VOK_HAVE_ELF_H 1
#endif

namespace {

#ifdef VOK_HAVE_ELF_H

std::vector<char> slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies the bytes out, because an offset taken from the file need not be aligned for T. Nothing
// is returned unless the whole of T lies inside the file.
template <class T>
std::optional<T> read_at(const std::vector<char>& file, std::size_t offset) {
    // Comparing by subtraction keeps a huge offset from wrapping round. In a file of 100 bytes, a
    // 64-byte header at 40 is refused, since only 60 bytes remain.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, file.data() + offset, sizeof value);
    return value;
}

// The libraries a 64-bit ELF file names in its dynamic section, or what is
// wrong with it.
struct Needed {
    std::vector<std::string> names;
    std::string error;
};

// Walks the section headers to the first dynamic section and collects its names in file order. An
// empty error means that section was found and read.
Needed needed_of(const std::vector<char>& file) {
    Needed out;
    const std::optional<Elf64_Ehdr> header = read_at<Elf64_Ehdr>(file, 0);
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64) {
        out.error = "not a 64-bit ELF file";
        return out;
    }
    const auto section = [&](std::size_t i) { return read_at<Elf64_Shdr>(file, header->e_shoff + i * sizeof(Elf64_Shdr)); };
    for (std::size_t i = 0; i < header->e_shnum; ++i) {
        const std::optional<Elf64_Shdr> dynamic = section(i);
        // A header outside the file ends the search, which then reports that there is no dynamic
        // section.
        if (!dynamic) break;
        if (dynamic->sh_type != SHT_DYNAMIC) continue;
        // The sh_link of a dynamic section is the index of its string table, and the d_val of each
        // NEEDED entry is an offset into that table.
        const std::optional<Elf64_Shdr> strings = section(dynamic->sh_link);
        if (!strings) break;
        for (std::size_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic->sh_size; at += sizeof(Elf64_Dyn)) {
            const std::optional<Elf64_Dyn> entry = read_at<Elf64_Dyn>(file, dynamic->sh_offset + at);
            // DT_NULL ends the list even when the section has room for more entries. The names
            // gathered so far are still returned.
            if (!entry || entry->d_tag == DT_NULL) break;
            if (entry->d_tag != DT_NEEDED) continue;
            const std::size_t name = strings->sh_offset + entry->d_un.d_val;
            if (name >= file.size()) {
                out.error = "a NEEDED name beyond the file";
                return out;
            }
            // The length is capped at the bytes left, so a name without a NUL stops at the end of
            // the file.
            out.names.emplace_back(file.data() + name, strnlen(file.data() + name, file.size() - name));
        }
        return out;
    }
    out.error = "no dynamic section";
    return out;
}

TEST(Linkage, TheToolNeedsTheCLibraryAlone) {
#if defined(VOK_TOOL_SANITIZED)
    GTEST_SKIP() << "the sanitizers link their own run-time libraries";
#endif
    const std::vector<char> file = slurp(VOKCOLOR_BINARY);
    ASSERT_FALSE(file.empty()) << VOKCOLOR_BINARY;
    const Needed needed = needed_of(file);
#if defined(VOK_TOOL_STATIC)
    // The error is not looked at here, because a static binary may have no dynamic section at all.
    EXPECT_EQ(needed.names.size(), 0u);
#else
    ASSERT_EQ(needed.error, "");
    std::string names;
    for (const std::string& n : needed.names) names += " " + n;
    // An assertion rather than an expectation: names[0] below must exist.
    ASSERT_EQ(needed.names.size(), 1u) << "needs" << names;
#ifdef __GLIBC__
    EXPECT_EQ(needed.names[0], "libc.so.6");
#else
    // Searching backwards from position 0 can match only there, so this is a prefix test:
    // "libc.so" and "libc.so.7" both pass.
    EXPECT_EQ(needed.names[0].rfind("libc.so", 0), 0u) << "needs" << names;
#endif
#endif
}

#else

TEST(Linkage, TheToolNeedsTheCLibraryAlone) { GTEST_SKIP() << "no <elf.h>: not an ELF system"; }

#endif

}  // namespace
