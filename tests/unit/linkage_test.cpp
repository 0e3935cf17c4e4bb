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

// The libraries an ELF file names in its dynamic section, or what is wrong
// with it. The file is the tool built for this machine, so its byte order is
// this machine's; its class is this machine's word, 32 or 64 bits.
struct Needed {
    std::vector<std::string> names;
    std::string error;
};

template <class Ehdr, class Shdr, class Dyn>
Needed needed_of(const std::vector<char>& file) {
    Needed out;
    const std::optional<Ehdr> header = read_at<Ehdr>(file, 0);
    if (!header) {
        out.error = "too short for an ELF header";
        return out;
    }
    const auto section = [&](std::size_t i) { return read_at<Shdr>(file, header->e_shoff + i * sizeof(Shdr)); };
    for (std::size_t i = 0; i < header->e_shnum; ++i) {
        const std::optional<Shdr> dynamic = section(i);
        if (!dynamic) break;
        if (dynamic->sh_type != SHT_DYNAMIC) continue;
        const std::optional<Shdr> strings = section(dynamic->sh_link);
        if (!strings) break;
        for (std::size_t at = 0; at + sizeof(Dyn) <= dynamic->sh_size; at += sizeof(Dyn)) {
            const std::optional<Dyn> entry = read_at<Dyn>(file, dynamic->sh_offset + at);
            if (!entry || entry->d_tag == DT_NULL) break;
            if (entry->d_tag != DT_NEEDED) continue;
            const std::size_t name = strings->sh_offset + entry->d_un.d_val;
            if (name >= file.size()) {
                out.error = "a NEEDED name beyond the file";
                return out;
            }
            out.names.emplace_back(file.data() + name, strnlen(file.data() + name, file.size() - name));
        }
        return out;
    }
    out.error = "no dynamic section";
    return out;
}

Needed needed_of(const std::vector<char>& file) {
    Needed out;
    if (file.size() <= EI_CLASS || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        out.error = "not an ELF file";
        return out;
    }
    if (file[EI_CLASS] == ELFCLASS64) return needed_of<Elf64_Ehdr, Elf64_Shdr, Elf64_Dyn>(file);
    if (file[EI_CLASS] == ELFCLASS32) return needed_of<Elf32_Ehdr, Elf32_Shdr, Elf32_Dyn>(file);
    out.error = "an ELF file of neither 32 nor 64 bits";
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
