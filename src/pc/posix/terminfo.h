// Compiled terminfo entries, read directly: the few capabilities the tool
// uses, found where ncurses would find them, with no library to load, no
// heap and a file read once into a buffer of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::posix {

// What the tool reads from an entry. Absent and cancelled capabilities are
// alike: false, -1, or a null pointer.
struct TermEntry {
    bool hardcopy;      // hc
    bool generic;       // gn
    int columns;        // cols
    int lines;          // lines
    int colors;         // colors
    const char* cup;    // cursor addressing, as written in the entry
    const char* civis;  // hides the cursor
    const char* kmous;  // the prefix of a mouse report
};

// The largest compiled entry ncurses reads, in either format (16-bit or
// 32-bit numbers). Its tic writes legacy entries beyond the 4096 bytes of
// old, and newer systems ship such entries (xterm-16color among them).
inline constexpr std::size_t entry_limit = 32768;
// The longest terminal name ncurses looks up.
inline constexpr std::size_t terminal_name_limit = 512;

// Reads a compiled entry held in memory. False for one that is truncated,
// oversized or inconsistent; the strings point into `data`, which is never
// read beyond `size`.
bool parse_terminfo(const std::uint8_t* data, std::size_t size, TermEntry& entry);

// Where entries are looked for, in order: each may be null.
struct TerminfoPlaces {
    const char* terminfo;       // TERMINFO: one directory
    const char* home;           // HOME, for $HOME/.terminfo
    const char* terminfo_dirs;  // TERMINFO_DIRS: directories separated by ':', an empty one the system's
    const char* system_dirs;    // the system's own list, separated by ':'
};

// The places for this process: the environment, then the system's list.
TerminfoPlaces terminfo_places_from_environment();

// Finds `name` as ncurses does (each directory in both the first-letter and
// the two-digit hexadecimal layout) and reads the first sound entry. False
// when there is none: the strings then point at nothing, and until the next
// call they point into the reader's one buffer.
bool load_terminfo(const char* name, const TerminfoPlaces& places, TermEntry& entry);

// Expands `cup` for `row` and `column` (from 0) as terminfo's parameter
// language does, with its padding left out, into `out`. False where the
// expansion cannot be finished: a code the language lacks, a string
// parameter, a stack deeper than the library's, or more than `capacity`
// bytes.
bool expand_cup(const char* cup, int row, int column, char* out, std::size_t capacity, std::size_t& length);

// True when `cup` moves the cursor as ESC [ row ; column H counted from 1,
// the one form the tool sends: judged at the home position and at row 4,
// column 9, so that an entry that swaps the two or always goes home is not
// taken for it.
bool cup_is_ansi(const char* cup);

}  // namespace pc::posix
