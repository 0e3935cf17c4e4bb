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

// The BIOS's own word for a key with Shift, Ctrl or Alt held, as INT 16h
// function 10h gives it for the PC/AT enhanced keyboard; 0 where the
// combination has no word of its own (Shift with a grey cursor or editing
// key reads on the PC as the key alone, the keyboard hiding the Shift).
enum class Modifier : std::uint8_t { shift, ctrl, alt };
std::uint16_t modified_word(Key key, Modifier modifier);

// Characters typed on the main keys of the US layout: the key's scan code
// high and the character low ('a' is 1E61h); 0 for a character no key types.
std::uint16_t typed_word(char c);
// Ctrl with a letter or one of @ [ \ ] ^ _: the key's scan code and the low
// five bits of the character (Ctrl+A is 1E01h, Ctrl+@ is 0300h).
std::uint16_t ctrl_typed_word(char c);
// Alt with a letter, a digit, - or =: a scan code alone (Alt+A is 1E00h, Alt+1
// 7800h); 0 for any other character.
std::uint16_t alt_typed_word(char c);
// A character entered by its code (Alt and the keypad's digits): the code,
// with scan code 0.
inline std::uint16_t entered_word(std::uint8_t code) { return code; }
// A keypad digit, or . + - *, with NumLock on: the keypad key's scan code and
// the character ('8' is 4838h); 0 for any other character.
std::uint16_t keypad_word(char c);
// What function 10h gives for a grey cursor or editing key: E0h in the low
// byte of its word (Up is 48E0h).
inline std::uint16_t grey_word(Key key) { return static_cast<std::uint16_t>(key_word(key) | 0xE0); }

// The key a tmux key name stands for, where it is one of these.
std::optional<Key> key_of_tmux_name(const std::string& name);

}  // namespace oracle
