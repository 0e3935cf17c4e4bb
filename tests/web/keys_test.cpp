// The page's key events as BIOS key words, against the shared table of keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "keys.h"
#include "pc/web/keys.h"

namespace {

using oracle::Key;
using oracle::key_word;
using oracle::Modifier;
using pc::web::alt_held;
using pc::web::ctrl_held;
using pc::web::shift_held;

struct DomKey {
    const char* key;   // KeyboardEvent.key
    const char* code;  // KeyboardEvent.code
    unsigned modifiers;
    std::uint16_t word;
};

void PrintTo(const DomKey& k, std::ostream* os) { *os << k.key << " (" << k.code << ") +" << k.modifiers; }

class PageKeys : public testing::TestWithParam<DomKey> {};

TEST_P(PageKeys, GiveTheBiosWord) {
    const DomKey& k = GetParam();
    EXPECT_EQ(pc::web::bios_key_word(k.key, k.code, k.modifiers), k.word);
}

const DomKey named[] = {
    {"Enter", "Enter", 0, key_word(Key::enter)},
    {"Enter", "NumpadEnter", 0, key_word(Key::enter)},
    {"Escape", "Escape", 0, key_word(Key::esc)},
    {"F1", "F1", 0, key_word(Key::f1)},
    {"F2", "F2", 0, key_word(Key::f2)},
    {"F3", "F3", 0, key_word(Key::f3)},
    {"F10", "F10", 0, key_word(Key::f10)},
    {"F11", "F11", 0, key_word(Key::f11)},
    {"F12", "F12", 0, key_word(Key::f12)},
    {"ArrowUp", "ArrowUp", 0, key_word(Key::up)},
    {"ArrowDown", "ArrowDown", 0, key_word(Key::down)},
    {"ArrowLeft", "ArrowLeft", 0, key_word(Key::left)},
    {"ArrowRight", "ArrowRight", 0, key_word(Key::right)},
    {"PageUp", "PageUp", 0, key_word(Key::page_up)},
    {"PageDown", "PageDown", 0, key_word(Key::page_down)},
    {"Home", "Home", 0, key_word(Key::home)},
    {"End", "End", 0, key_word(Key::end)},
    {"Insert", "Insert", 0, key_word(Key::insert)},
    {"Delete", "Delete", 0, key_word(Key::del)},
    {"Tab", "Tab", 0, key_word(Key::tab)},
    {"Backspace", "Backspace", 0, key_word(Key::backspace)},
    // Keypad keys with NumLock off come as the cursor keys.
    {"ArrowDown", "Numpad2", 0, key_word(Key::down)},
};
INSTANTIATE_TEST_SUITE_P(Named, PageKeys, testing::ValuesIn(named));

const DomKey modified[] = {
    {"Tab", "Tab", shift_held, oracle::modified_word(Key::tab, Modifier::shift)},
    {"F2", "F2", shift_held, oracle::modified_word(Key::f2, Modifier::shift)},
    {"F10", "F10", ctrl_held, oracle::modified_word(Key::f10, Modifier::ctrl)},
    {"ArrowUp", "ArrowUp", ctrl_held, oracle::modified_word(Key::up, Modifier::ctrl)},
    {"PageDown", "PageDown", alt_held, oracle::modified_word(Key::page_down, Modifier::alt)},
    // Shift with a cursor key reads as the key alone.
    {"ArrowDown", "ArrowDown", shift_held, key_word(Key::down)},
};
INSTANTIATE_TEST_SUITE_P(Modified, PageKeys, testing::ValuesIn(modified));

// Alt and a digit of the top row stand for the function keys, by the key's
// place: the character it types with Alt differs from layout to layout.
const DomKey alt_digits[] = {
    {"1", "Digit1", alt_held, key_word(Key::f1)},
    {"2", "Digit2", alt_held, key_word(Key::f2)},
    {"3", "Digit3", alt_held, key_word(Key::f3)},
    {"9", "Digit9", alt_held, key_word(Key::f9)},
    {"0", "Digit0", alt_held, key_word(Key::f10)},
    {"\xC2\xA1", "Digit1", alt_held, key_word(Key::f1)},       // a Mac's Option+1
    {"\xE2\x84\xA2", "Digit2", alt_held, key_word(Key::f2)},   // Option+2
    {"\xC2\xBA", "Digit0", alt_held, key_word(Key::f10)},      // Option+0
    {"0", "Digit0", alt_held | shift_held, key_word(Key::f10)},
};
INSTANTIATE_TEST_SUITE_P(AltDigits, PageKeys, testing::ValuesIn(alt_digits));

// Keys that give the PC nothing, and what the page must not take as Esc or
// a stray character.
const DomKey none[] = {
    {"Shift", "ShiftLeft", shift_held, 0},
    {"Alt", "AltLeft", alt_held, 0},
    {"Control", "ControlLeft", ctrl_held, 0},
    {"Dead", "BracketLeft", 0, 0},
    {"Unidentified", "", 0, 0},
    {"\xE2\x82\xAC", "KeyE", 0, 0},  // the euro sign: not in code page 437
    {"ab", "KeyA", 0, 0},
    {"", "", 0, 0},
};
INSTANTIATE_TEST_SUITE_P(None, PageKeys, testing::ValuesIn(none));

// A typed character is its code page 437 code in the low byte; the page
// cannot tell a scan code from a character (layouts differ), and the core
// reads the character.
struct Typed {
    const char* key;
    unsigned modifiers;
    std::uint8_t code;
};
void PrintTo(const Typed& t, std::ostream* os) { *os << t.key << " +" << t.modifiers; }

class PageCharacters : public testing::TestWithParam<Typed> {};

TEST_P(PageCharacters, GiveTheirCodeInTheLowByte) {
    const Typed& t = GetParam();
    const std::uint16_t word = pc::web::bios_key_word(t.key, "KeyA", t.modifiers);
    EXPECT_EQ(word & 0xFF, t.code);
    EXPECT_NE(word, key_word(Key::esc));
}

const Typed characters[] = {
    {"a", 0, 'a'},
    {"A", shift_held, 'A'},
    {" ", 0, ' '},
    {"~", shift_held, '~'},
    {"a", ctrl_held, 0x01},
    {"Z", ctrl_held | shift_held, 0x1A},
    {"\xC3\xA9", 0, 0x82},      // e acute
    {"\xC2\xA3", 0, 0x9C},      // the pound sign
    {"\xC3\x9F", 0, 0xE1},      // sharp s
};
INSTANTIATE_TEST_SUITE_P(Characters, PageCharacters, testing::ValuesIn(characters));

}  // namespace
