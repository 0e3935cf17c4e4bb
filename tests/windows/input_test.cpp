// The console's input records as the PC's key words and mouse driver
// events, checked against the oracle's key table on any host; and the
// palette the tool gives its buffer, against the oracle's VGA colours.
#include <gtest/gtest.h>

#include <string>

#include "keys.h"
#include "palette.h"
#include "pc/windows/input.h"
#include "pc/windows/palette.h"
#include "virtual_keys.h"

namespace {

using oracle::Key;
using pc::windows::KeyRecord;

constexpr std::uint32_t enhanced = pc::windows::enhanced_key;
constexpr std::uint32_t shift = pc::windows::shift;
constexpr std::uint32_t ctrl = pc::windows::left_ctrl;
constexpr std::uint32_t alt = pc::windows::left_alt;
// Windows reports AltGr as right Alt and left Ctrl held together, so a record with this state has
// both a Ctrl and an Alt bit set although the key types a plain character.
constexpr std::uint32_t alt_gr = pc::windows::right_alt | pc::windows::left_ctrl;

using windows_keys::grey;
using windows_keys::virtual_key;

constexpr Key all_keys[] = {
    Key::enter, Key::esc, Key::f1, Key::f2, Key::f3, Key::f4, Key::f5, Key::f6, Key::f7, Key::f8, Key::f9,
    Key::f10, Key::f11, Key::f12, Key::up, Key::down, Key::left, Key::right, Key::page_up, Key::page_down,
    Key::home, Key::end, Key::insert, Key::del, Key::tab, Key::backspace,
};

// The record Windows gives for the key: the BIOS word's scan code, and its
// character where it has one.
KeyRecord record_of(Key key, std::uint32_t state, bool with_character = true) {
    // The word is split back into its halves: 0x1E61 would give scan code 0x1E and character 0x61.
    // Without a character only the low half is zeroed; the scan code stays, and the grey keys also
    // get the enhanced flag.
    const std::uint16_t word = oracle::key_word(key);
    return {virtual_key(key), static_cast<std::uint16_t>(word >> 8),
            static_cast<char16_t>(with_character ? word & 0xFF : 0), state | (grey(key) ? enhanced : 0)};
}

// Both forms of the record must give the same word, so the character cannot be the only source of
// the low byte: when it is 0 the word has to come from the virtual key or the scan code.
TEST(WindowsKeys, EveryNamedKeyGivesThePcWord) {
    for (const Key key : all_keys) {
        SCOPED_TRACE(oracle::name_of(key));
        EXPECT_EQ(pc::windows::bios_key_word(record_of(key, 0)), oracle::key_word(key));
        // Some consoles give no character with a named key.
        EXPECT_EQ(pc::windows::bios_key_word(record_of(key, 0, false)), oracle::key_word(key));
    }
}

TEST(WindowsKeys, ModifiedNamedKeysGiveTheirOwnWords) {
    const struct {
        oracle::Modifier modifier;
        std::uint32_t state;
    } modifiers[] = {{oracle::Modifier::shift, shift}, {oracle::Modifier::ctrl, ctrl}, {oracle::Modifier::alt, alt}};
    for (const Key key : all_keys) {
        for (const auto& m : modifiers) {
            // A result of 0 means that the oracle has no separate word for this pair. Shift then
            // has to give the key's plain word, while Ctrl and Alt have to give 0, which stands
            // for no key at all.
            const std::uint16_t want = oracle::modified_word(key, m.modifier);
            SCOPED_TRACE(std::string(oracle::name_of(key)) + " with modifier " + std::to_string(static_cast<int>(m.modifier)));
            const std::uint16_t got = pc::windows::bios_key_word(record_of(key, m.state));
            if (want != 0) {
                EXPECT_EQ(got, want);
            } else if (m.modifier == oracle::Modifier::shift) {
                EXPECT_EQ(got, oracle::key_word(key));  // the keyboard hides the Shift
            } else {
                EXPECT_EQ(got, 0);
            }
        }
    }
}

// The virtual key that types `c` on the US layout: a letter's capital, a
// digit or the space bar itself, an OEM key for the rest.
std::uint16_t letter_key(char c) {
    // Virtual keys of letters are their capitals, so 'a' (0x61) becomes 0x41, the same key as 'A'.
    // Whether Shift was held is told by the record's state, not by this value.
    if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') return static_cast<std::uint16_t>(c);
    if (c == '-') return 0xBD;
    if (c == '=') return 0xBB;
    // The remaining characters share this one key, '[' and '/' alike, so for them the scan code
    // and the character are what tell one record from another.
    return 0xBA;
}

TEST(WindowsKeys, TypedCharactersCtrlAndAltLetters) {
    // The loop runs over printable ASCII, from the space to '~' (0x7E). Characters for which the
    // oracle has no typed word are skipped.
    for (char c = ' '; c < 0x7F; ++c) {
        const std::uint16_t word = oracle::typed_word(c);
        if (word == 0) continue;
        SCOPED_TRACE(std::string("character ") + c);
        // Only capitals carry the Shift state here. A character such as '!' is sent with state 0
        // and must still give its word, so the result may not depend on Shift agreeing with the
        // character.
        const KeyRecord typed{letter_key(c), static_cast<std::uint16_t>(word >> 8), static_cast<char16_t>(c),
                              c >= 'A' && c <= 'Z' ? shift : 0};
        EXPECT_EQ(pc::windows::bios_key_word(typed), word);
        if (const std::uint16_t ctrl_word = oracle::ctrl_typed_word(c); ctrl_word != 0 && c >= 'a' && c <= 'z') {
            // Ctrl with a letter yields the control character, the low five bits: 'c' is 0x63, and
            // 0x63 & 0x1F is 0x03. The same record is then tried with no character and must give
            // the same word.
            KeyRecord r{letter_key(c), static_cast<std::uint16_t>(word >> 8), static_cast<char16_t>(c & 0x1F), ctrl};
            EXPECT_EQ(pc::windows::bios_key_word(r), ctrl_word);
            r.character = 0;
            EXPECT_EQ(pc::windows::bios_key_word(r), ctrl_word);
        }
        // With Alt the record still holds the letter itself, yet the expected word is the oracle's
        // Alt word and not the typed one, so the Alt state has to win over the character.
        if (const std::uint16_t alt_word = oracle::alt_typed_word(c); alt_word != 0) {
            const KeyRecord r{letter_key(c), static_cast<std::uint16_t>(word >> 8), static_cast<char16_t>(c), alt};
            EXPECT_EQ(pc::windows::bios_key_word(r), alt_word);
        }
    }
}

TEST(WindowsKeys, KeypadAltGrAndKeysWithoutAWord) {
    struct Case {
        const char* name;
        KeyRecord record;
        std::uint16_t word;
    };
    // A record lists virtual key, scan code, character and state, where 0x20 is the NumLock bit.
    // Expected words have the scan code high and the code page 437 byte low: é with scan code 0x28
    // is 0x82 there, so 0x2882. The euro sign has no byte in that page and gives 0, as modifiers
    // pressed alone do.
    const Case cases[] = {
        {"keypad 8 with NumLock", {0x68, 0x48, u'8', 0x20}, oracle::keypad_word('8')},
        {"keypad 8 as Up, NumLock off", {0x26, 0x48, 0, 0}, oracle::key_word(Key::up)},
        {"keypad . with NumLock", {0x6E, 0x53, u'.', 0x20}, oracle::keypad_word('.')},
        {"keypad *", {0x6A, 0x37, u'*', 0}, oracle::keypad_word('*')},
        {"keypad Enter", {0x0D, 0x1C, u'\r', enhanced}, oracle::key_word(Key::enter)},
        {"AltGr types its character", {0x51, 0x10, u'@', alt_gr}, 0x1040},
        {"a character of code page 437", {0xDE, 0x28, u'\u00E9', 0}, 0x2882},
        {"a character it lacks", {0xDE, 0x28, u'\u20AC', 0}, 0},
        {"Shift alone", {0x10, 0x2A, 0, shift}, 0},
        {"Ctrl alone", {0x11, 0x1D, 0, ctrl}, 0},
        {"Alt with a key that has no Alt word", {0xBA, 0x27, u';', alt}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::windows::bios_key_word(c.record), c.word) << c.name;
    }
}

TEST(WindowsMouse, RecordsAsTheDriverHearsThem) {
    using pc::windows::MouseRecord;
    struct Case {
        const char* name;
        MouseRecord record;
        // The buttons held before this record, as a mask of 1 left, 2 right and 4 middle. A record
        // tells only which buttons are down now, so presses and releases come from comparing the
        // two.
        std::uint16_t before;
        pc::windows::MouseChange change;
    };
    constexpr std::uint32_t left = pc::windows::left_button_down, right = pc::windows::right_button_down,
                            middle = pc::windows::middle_button_down;
    constexpr std::uint32_t wheeled = pc::windows::mouse_wheeled;
    // The wheel's distance is a signed number in the high 16 bits of the button state. The mask
    // keeps a negative one within its half: -120 becomes 0xFF88 and then 0xFF880000.
    const auto delta = [](int d) { return static_cast<std::uint32_t>(d & 0xFFFF) << 16; };
    // A position of -1, -1 is outside the image: presses and wheel turns there are dropped, but a
    // release still counts, or the button would seem held for good. Wheel up is negative, 120
    // making one notch, and a part such as 30 still counts as a whole one.
    const Case cases[] = {
        {"left press", {left, 0, 3, 4}, 0, {1, 0, 0}},
        {"right press", {right, 0, 3, 4}, 0, {2, 0, 0}},
        {"middle press", {middle, 0, 3, 4}, 0, {4, 0, 0}},
        {"left release", {0, 0, 3, 4}, 1, {0, 1, 0}},
        {"release outside the image", {0, 0, -1, -1}, 1, {0, 1, 0}},
        {"press outside the image", {left, 0, -1, -1}, 0, {0, 0, 0}},
        {"motion with the button held", {left, pc::windows::mouse_moved, 5, 6}, 1, {0, 0, 0}},
        {"double click", {left, pc::windows::double_click, 3, 4}, 0, {1, 0, 0}},
        {"second button while the first is held", {left | right, 0, 3, 4}, 1, {2, 0, 0}},
        {"wheel up a notch", {delta(120), wheeled, 3, 4}, 0, {0, 0, -1}},
        {"wheel down a notch", {delta(-120), wheeled, 3, 4}, 0, {0, 0, 1}},
        {"wheel down three notches", {delta(-360), wheeled, 3, 4}, 0, {0, 0, 3}},
        {"a fine wheel's part notch", {delta(30), wheeled, 3, 4}, 0, {0, 0, -1}},
        {"wheel outside the image", {delta(120), wheeled, -1, -1}, 0, {0, 0, 0}},
        {"sideways wheel", {delta(120), pc::windows::mouse_hwheeled, 3, 4}, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const pc::windows::MouseChange got = pc::windows::mouse_change(c.record, c.before);
        EXPECT_EQ(got.pressed, c.change.pressed) << c.name;
        EXPECT_EQ(got.released, c.change.released) << c.name;
        EXPECT_EQ(got.notches, c.change.notches) << c.name;
    }
}

TEST(WindowsPalette, IsTheVgasInTheConsolesForm) {
    constexpr pc::windows::Palette palette = pc::windows::vga_console_palette();
    for (int i = 0; i < 16; ++i) {
        const auto rgb = static_cast<std::uint32_t>(oracle::vga_rgb[i]);
        EXPECT_EQ(palette.colours[i] & 0xFFu, rgb >> 16) << "red of colour " << i;
        EXPECT_EQ(palette.colours[i] >> 8 & 0xFFu, rgb >> 8 & 0xFFu) << "green of colour " << i;
        EXPECT_EQ(palette.colours[i] >> 16, rgb & 0xFFu) << "blue of colour " << i;
    }
    EXPECT_EQ(palette.colours[6], 0x0055AAu) << "brown, not dark yellow";
}

}  // namespace
