// The terminfo reader against damaged compiled entries: whatever the bytes,
// it reads none beyond them, and an entry it takes has its strings inside
// them, each ending there; the cursor addressing check stays within bounds
// on any string.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/terminal/terminfo.h"

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "terminfo_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A block of exactly this size, so that the sanitizer sees any read
    // beyond it.
    std::vector<std::uint8_t> entry_bytes(data, data + size);
    pc::terminal::TermEntry entry{};
    const std::uint8_t* begin = entry_bytes.data();
    if (pc::terminal::parse_terminfo(begin, entry_bytes.size(), entry)) {
        check(size >= 12, "an entry shorter than its header");
        for (const char* s : {entry.cup, entry.civis, entry.kmous}) {
            if (s == nullptr) continue;
            const auto* p = reinterpret_cast<const std::uint8_t*>(s);
            check(p >= begin && p < begin + size, "a string outside the entry");
            check(std::memchr(p, '\0', static_cast<std::size_t>(begin + size - p)) != nullptr,
                  "a string that does not end inside the entry");
        }
        check(entry.colors >= -1 && entry.lines >= -1 && entry.columns >= -1, "a negative number");
        (void)pc::terminal::cup_is_ansi(entry.cup);
    }
    // The same bytes as a string of capabilities.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    (void)pc::terminal::cup_is_ansi(text.data());
    return 0;
}
