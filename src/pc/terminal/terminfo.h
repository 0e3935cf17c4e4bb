// Compiled terminfo entries, read directly from their bytes: the few
// capabilities the tool uses, and what its cursor addressing comes to.
// Finding and reading the file is the platform's (posix/terminfo_files.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::terminal {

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

}  // namespace pc::terminal
