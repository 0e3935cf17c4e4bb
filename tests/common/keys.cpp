#include "keys.h"

#include <cstddef>
#include <iterator>

namespace oracle {

namespace {

// In the order of the enumeration.
constexpr KeyInfo keys[] = {
    {Key::enter, "Enter", 0x1C0D, "\r", "Enter"},
    {Key::esc, "Esc", 0x011B, "\x1b", "Escape"},
    {Key::f1, "F1", 0x3B00, "\x1bOP", "F1"},
    {Key::f2, "F2", 0x3C00, "\x1bOQ", "F2"},
    {Key::f3, "F3", 0x3D00, "\x1bOR", "F3"},
    {Key::f4, "F4", 0x3E00, "\x1bOS", "F4"},
    {Key::f5, "F5", 0x3F00, "\x1b[15~", "F5"},
    {Key::f6, "F6", 0x4000, "\x1b[17~", "F6"},
    {Key::f7, "F7", 0x4100, "\x1b[18~", "F7"},
    {Key::f8, "F8", 0x4200, "\x1b[19~", "F8"},
    {Key::f9, "F9", 0x4300, "\x1b[20~", "F9"},
    {Key::f10, "F10", 0x4400, "\x1b[21~", "F10"},
    {Key::f11, "F11", 0x8500, "\x1b[23~", "F11"},
    {Key::f12, "F12", 0x8600, "\x1b[24~", "F12"},
    {Key::up, "Up", 0x4800, "\x1b[A", "Up"},
    {Key::down, "Down", 0x5000, "\x1b[B", "Down"},
    {Key::left, "Left", 0x4B00, "\x1b[D", "Left"},
    {Key::right, "Right", 0x4D00, "\x1b[C", "Right"},
    {Key::page_up, "PageUp", 0x4900, "\x1b[5~", "PPage"},
    {Key::page_down, "PageDown", 0x5100, "\x1b[6~", "NPage"},
    {Key::home, "Home", 0x4700, "\x1b[H", "Home"},
    {Key::end, "End", 0x4F00, "\x1b[F", "End"},
    {Key::insert, "Insert", 0x5200, "\x1b[2~", "IC"},
    {Key::del, "Delete", 0x5300, "\x1b[3~", "DC"},
    {Key::tab, "Tab", 0x0F09, "\t", "Tab"},
    {Key::backspace, "Backspace", 0x0E08, "\x7f", "BSpace"},
};

constexpr bool in_order() {
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        if (static_cast<std::size_t>(keys[i].key) != i) return false;
    }
    return true;
}
static_assert(in_order(), "one row per key, in the order of the enumeration");
static_assert(std::size(keys) == static_cast<std::size_t>(Key::backspace) + 1);

}  // namespace

const KeyInfo& info(Key key) { return keys[static_cast<int>(key)]; }

std::int16_t key_code_of_word(std::uint16_t word) {
    if (word == 0) word = 0xFFFF;
    const int ascii = word & 0xFF;
    return static_cast<std::int16_t>(ascii != 0 ? ascii : 0x100 + (word >> 8));
}

std::optional<Key> key_of_tmux_name(const std::string& name) {
    for (const KeyInfo& k : keys) {
        if (name == k.tmux) return k.key;
    }
    return std::nullopt;
}

}  // namespace oracle
