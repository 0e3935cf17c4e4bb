#include "pc/posix/terminfo_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The build puts here the list the system's terminfo library searches.
#ifndef VOKCOLOR_TERMINFO_DIRS
#define VOKCOLOR_TERMINFO_DIRS "/etc/terminfo:/lib/terminfo:/usr/share/terminfo"
#endif

namespace pc::posix {

using terminal::entry_limit;
using terminal::parse_terminfo;
using terminal::terminal_name_limit;
using terminal::TermEntry;

TerminfoPlaces terminfo_places_from_environment() {
    return TerminfoPlaces{std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS"),
                          VOKCOLOR_TERMINFO_DIRS};
}

namespace {

// One buffer for the entry found: one byte more than the largest entry, so
// that a longer file shows as too long. Each path is built at its start and
// read over: the usual entry then touches one page of memory, not three.
alignas(4096) std::uint8_t entry_buffer[entry_limit + 1];
char* const path_buffer = reinterpret_cast<char*>(entry_buffer);
constexpr std::size_t path_limit = 4096;

// Reads `path` whole into the buffer; false unless it is a regular file of
// at most the largest entry's size.
bool read_entry_file(const char* path, std::size_t& size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<unsigned long long>(st.st_size) <= entry_limit;
    size = 0;
    // Until the size fstat gave, which spares the read that finds the end;
    // a file that grows meanwhile still ends at the buffer's end.
    while (ok && size < sizeof entry_buffer) {
        const ssize_t n = read(fd, entry_buffer + size, sizeof entry_buffer - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
        if (size >= static_cast<std::size_t>(st.st_size)) break;
    }
    close(fd);
    return ok;
}

// Appends to the path being built; false when it would not fit.
bool append(std::size_t& length, const char* text, std::size_t count) {
    if (count >= path_limit - length) return false;
    std::memcpy(path_buffer + length, text, count);
    length += count;
    path_buffer[length] = '\0';
    return true;
}

bool load_from(const char* directory, std::size_t directory_length, const char* suffix, const char* name,
               TermEntry& entry) {
    if (directory_length == 0) return false;
    static const char hex[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(name[0]);
    const char letter[1] = {name[0]};
    const char two_digits[2] = {hex[first >> 4], hex[first & 0x0F]};
    const char* const leaves[2] = {letter, two_digits};
    const std::size_t leaf_lengths[2] = {1, 2};
    for (int layout = 0; layout < 2; ++layout) {
        std::size_t length = 0;
        if (!append(length, directory, directory_length) || !append(length, suffix, std::strlen(suffix)) ||
            !append(length, "/", 1) || !append(length, leaves[layout], leaf_lengths[layout]) ||
            !append(length, "/", 1) || !append(length, name, std::strlen(name))) {
            return false;
        }
        std::size_t size = 0;
        if (read_entry_file(path_buffer, size) && parse_terminfo(entry_buffer, size, entry)) return true;
    }
    return false;
}

// Each directory of a ':' list in turn; an empty one stands for the
// system's list.
bool load_from_list(const char* list, const char* system_dirs, const char* name, TermEntry& entry) {
    if (list == nullptr) return false;
    for (const char* p = list;;) {
        const char* end = std::strchr(p, ':');
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (length == 0 ? load_from_list(system_dirs, nullptr, name, entry) : load_from(p, length, "", name, entry)) {
            return true;
        }
        if (end == nullptr) return false;
        p = end + 1;
    }
}

}  // namespace

bool load_terminfo(const char* name, const TerminfoPlaces& places, TermEntry& entry) {
    entry = TermEntry{false, false, -1, -1, -1, nullptr, nullptr, nullptr};
    // Names that would leave the directory, or that ncurses never looks up.
    if (name == nullptr || name[0] == '\0' || std::strlen(name) > terminal_name_limit ||
        std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strchr(name, '/') != nullptr ||
        std::strchr(name, ':') != nullptr) {
        return false;
    }
    if (places.terminfo != nullptr &&
        load_from(places.terminfo, std::strlen(places.terminfo), "", name, entry)) {
        return true;
    }
    if (places.home != nullptr && load_from(places.home, std::strlen(places.home), "/.terminfo", name, entry)) {
        return true;
    }
    if (load_from_list(places.terminfo_dirs, places.system_dirs, name, entry)) return true;
    if (load_from_list(places.system_dirs, nullptr, name, entry)) return true;
    entry = TermEntry{false, false, -1, -1, -1, nullptr, nullptr, nullptr};
    return false;
}

bool query_capabilities(const char* term, const char* colorterm, const char* sty, bool utf8_locale,
                        terminal::Capabilities& caps, const char*& reason) {
    return query_capabilities(term, colorterm, sty, utf8_locale, terminfo_places_from_environment(), caps, reason);
}

bool query_capabilities(const char* term, const char* colorterm, const char* sty, bool utf8_locale,
                        const TerminfoPlaces& places, terminal::Capabilities& caps, const char*& reason) {
    TermEntry entry{};
    const bool known = term != nullptr && term[0] != '\0' && load_terminfo(term, places, entry);
    return terminal::caps_from_entry(known ? &entry : nullptr, term, colorterm, sty, utf8_locale, caps, reason);
}

}  // namespace pc::posix
