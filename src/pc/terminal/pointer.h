// The mouse on the terminal: the modes that ask for reports, and what a
// report means to the PC's mouse driver. Pure, so that tables test it.
#pragma once

#include <cstdint>

#include "pc/emulated/machine.h"
#include "pc/emulated/geometry.h"
#include "pc/terminal/keys.h"

namespace pc::terminal {

// Presses and releases of the buttons and the wheel (1000), in the SGR form
// (1006), which has no limit of 223 columns and tells which button went up;
// no motion.
inline constexpr char mouse_reports_on[] = "\x1b[?1000h\x1b[?1006h";
inline constexpr char mouse_reports_off[] = "\x1b[?1006l\x1b[?1000l";

enum class DriverAction : std::uint8_t { none, press, release, release_all, wheel };

// What the driver hears of a report, at an image cell.
struct DriverEvent {
    DriverAction action;
    std::uint16_t button;  // the driver's: 0 left, 1 right, 2 middle
    std::int16_t notches;  // the wheel's, down positive
    int row;
    int column;
};

// A report on a terminal of `size`: nothing where it falls outside the image,
// as the presentation maps the rows, or while the image is not shown (the
// notice of a small terminal is); nothing for motion and for the buttons
// beyond the third. The keyboard's modifiers do not count, as the PC's
// driver knows nothing of them.
constexpr DriverEvent driver_event(const PointerReport& report, emulated::ScreenSize size, bool image_shown) {
    constexpr DriverEvent nothing{DriverAction::none, 0, 0, 0, 0};
    constexpr std::uint16_t motion = 32, wheel = 64, further = 128;
    const std::uint16_t code = report.code;
    if ((code & (motion | further)) != 0 || code > 0xFF) return nothing;
    // A release counts wherever it happens: the button is up.
    if (report.release && (code & wheel) == 0) {
        constexpr std::uint16_t driver_button[3] = {0, 2, 1};
        if ((code & 3) == 3) return {DriverAction::release_all, 0, 0, 0, 0};
        return {DriverAction::release, driver_button[code & 3], 0, 0, 0};
    }
    if (!image_shown || report.column == 0 || report.row == 0) return nothing;
    const int column = report.column - 1;
    const int row = emulated::image_row_of(report.row - 1, size.rows);
    if (row < 0 || column >= emulated::columns || column >= size.columns) return nothing;
    if ((code & wheel) != 0) {
        if (report.release || (code & 3) > 1) return nothing;  // sideways, or no notch at all
        return {DriverAction::wheel, 0, static_cast<std::int16_t>((code & 3) == 0 ? -1 : 1), row, column};
    }
    constexpr std::uint16_t driver_button[3] = {0, 2, 1};
    if ((code & 3) == 3) return nothing;
    return {DriverAction::press, driver_button[code & 3], 0, row, column};
}

}  // namespace pc::terminal
