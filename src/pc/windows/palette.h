// The console's sixteen colours as the VGA shows the PC's, in the console's
// own form (COLORREF, 0x00BBGGRR). Pure, and free of <windows.h>, so that a
// test on any host can check them.
#pragma once

#include <cstdint>

#include "pc/emulated/vga_palette.h"

namespace pc::windows {

struct Palette {
    std::uint32_t colours[16];
};

constexpr Palette vga_console_palette() {
    Palette p{};
    for (int i = 0; i < 16; ++i) {
        const emulated::Rgb& c = emulated::vga_palette[i];
        p.colours[i] = static_cast<std::uint32_t>(c.red) | static_cast<std::uint32_t>(c.green) << 8 |
                       static_cast<std::uint32_t>(c.blue) << 16;
    }
    return p;
}

}  // namespace pc::windows
