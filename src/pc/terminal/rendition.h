// Renditions: how a PC attribute looks on the terminal, and the SGR sequence
// that takes the terminal from one look to another. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/terminal/caps.h"

namespace pc::terminal {

// The rendition of a cell, as SGR sets it. A colour of -1 is the terminal's
// own default, which after a reset need not be black or light gray.
struct Look {
    std::int8_t foreground;
    std::int8_t background;
    bool bold;
    bool underline;
    bool blink;
    bool reverse;
    bool operator==(const Look&) const = default;
};
// What SGR 0 leaves.
inline constexpr Look terminal_default{-1, -1, false, false, false, false};

// The look of a PC attribute in a colour mode.
Look look_of(std::uint8_t attribute, ColorMode mode);

// The monochrome adapter shows these attributes as nothing at all; the
// terminal has no invisible rendition to rely on, so they go out as blanks.
constexpr bool blank_on_monochrome(std::uint8_t attribute, ColorMode mode) {
    return mode == ColorMode::none && (attribute & 0x77) == 0;
}

// What a frame is for: the run, or the last image, which the terminal keeps
// once the tool has gone. There cells of attribute 7 (the cleared screen, a
// message) show in the terminal's own default colours, which need not be
// light gray on black.
enum class Moment : std::uint8_t { running, last };

// How a cell of `attribute` shows at that moment: its look, and whether its
// character gives way to a blank.
struct CellLook {
    Look look;
    bool blank;
};
CellLook cell_look(std::uint8_t attribute, Moment moment, ColorMode mode);

// Room for the longest sequence: a reset, four flags and two direct colours.
inline constexpr std::size_t max_rendition_bytes = 64;

// The SGR sequence from `from` to `to`, whichever is shorter of the changes
// alone and a reset with the whole look (a terminal that knows no way to
// switch a rendition off, as on a real VT100, gets the reset). Nothing when
// they are equal. Returns the count written to `out`.
std::size_t rendition_change(const Look& from, const Look& to, ColorMode mode, char (&out)[max_rendition_bytes]);

}  // namespace pc::terminal
