// Windows' virtual key for each key of the oracle's table, and whether it is
// one of the grey keys, whose records carry the enhanced-key flag.
#pragma once

#include <cstdint>

#include "keys.h"

namespace windows_keys {

inline std::uint16_t virtual_key(oracle::Key key) {
    using oracle::Key;
    switch (key) {
    case Key::enter: return 0x0D;
    case Key::esc: return 0x1B;
    case Key::up: return 0x26;
    case Key::down: return 0x28;
    case Key::left: return 0x25;
    case Key::right: return 0x27;
    case Key::page_up: return 0x21;
    case Key::page_down: return 0x22;
    case Key::home: return 0x24;
    case Key::end: return 0x23;
    case Key::insert: return 0x2D;
    case Key::del: return 0x2E;
    case Key::tab: return 0x09;
    case Key::backspace: return 0x08;
    default: return static_cast<std::uint16_t>(0x70 + static_cast<int>(key) - static_cast<int>(Key::f1));  // F1 to F12
    }
}

inline bool grey(oracle::Key key) {
    return virtual_key(key) >= 0x21 && virtual_key(key) <= 0x2E;
}

}  // namespace windows_keys
