// The keys under one name each: the BIOS key word the PC gives for it, the
// key code the core reads from that word, what an xterm sends for it and
// what tmux calls it. Every suite says Enter the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace oracle {

enum class Key : std::uint8_t {
    enter, esc, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    up, down, left, right, page_up, page_down, home, end, insert, del,
    tab, backspace,
};

struct KeyInfo {
    Key key;
    const char* name;      // for messages and test names
    std::uint16_t word;    // scan code high, ASCII code low
    const char* xterm;     // the bytes an xterm sends (cursor keys in normal mode)
    const char* tmux;      // the name tmux send-keys takes
};

const KeyInfo& info(Key key);
inline std::uint16_t key_word(Key key) { return info(key).word; }
inline const char* xterm_bytes(Key key) { return info(key).xterm; }
inline const char* tmux_name(Key key) { return info(key).tmux; }
inline const char* name_of(Key key) { return info(key).name; }

// The key code of a key word: the ASCII code where there is one, else 0x100
// plus the scan code; a word of 0 reads as 0xFFFF.
std::int16_t key_code_of_word(std::uint16_t word);
inline std::int16_t key_code(Key key) { return key_code_of_word(key_word(key)); }

// The key a tmux key name stands for, where it is one of these.
std::optional<Key> key_of_tmux_name(const std::string& name);

}  // namespace oracle
