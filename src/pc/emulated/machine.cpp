#include "pc/emulated/machine.h"

#include <cstring>

#include "pc/emulated/key_words.h"
#include "pc/pc.h"

namespace pc::emulated {

KeySource key_source = nullptr;
KeyReady key_ready = nullptr;
Idle idle = nullptr;
// Starts all zero: no mouse driver, a CRT port of 0, and video cells of zero bytes rather than
// blanks.
Machine machine{};

void mouse_press(std::uint16_t button, std::uint16_t x, std::uint16_t y) {
    Mouse& m = machine.mouse;
    if (!m.installed || button > 2) return;
    m.buttons = static_cast<std::uint16_t>(m.buttons | (1u << button));
    // The count stops at 0x7FFF, since one more would turn it negative; the position still follows
    // the latest press.
    if (m.presses[button] < 0x7FFF) ++m.presses[button];
    m.press_x[button] = x;
    m.press_y[button] = y;
}

void mouse_release(std::uint16_t button) {
    Mouse& m = machine.mouse;
    if (button > 2) return;
    m.buttons = static_cast<std::uint16_t>(m.buttons & ~(1u << button));
}

void mouse_turn_wheel(std::int16_t notches, std::uint16_t x, std::uint16_t y) {
    Mouse& m = machine.mouse;
    if (!m.installed || !m.wheel) return;
    // Added as int so the sum can't wrap before it is clamped: 32760 + 10 gives 32770, stored as
    // 32767.
    const int sum = m.notches + notches;
    m.notches = static_cast<std::int16_t>(sum > 0x7FFF ? 0x7FFF : sum < -0x7FFF ? -0x7FFF : sum);
    m.wheel_x = x;
    m.wheel_y = y;
}

}  // namespace pc::emulated

namespace pc {

using emulated::machine;

void copy_bios_data_area(std::uint8_t (&copy)[bios_data_copy_bytes]) {
    for (auto& b : copy) b = 0;
    copy[0] = 0x03;  // video mode: 80 x 25 text
    copy[1] = 80;    // columns
    // Low byte first, as the PC stores a word: port 0x3D4 puts D4 at 0x1A and 03 at 0x1B.
    copy[bios_crtc_port_offset] = static_cast<std::uint8_t>(machine.crtc_port & 0xFF);
    copy[bios_crtc_port_offset + 1] = static_cast<std::uint8_t>(machine.crtc_port >> 8);
}

// Both adapters' segments show the one image; any other address is not video
// memory, and a store there is dropped rather than scribbling elsewhere.
// The two segments differ in one bit, so one comparison tells both.
static_assert((mono_video_segment | 0x0800) == color_video_segment && (color_video_segment & 0x0800) != 0);
static bool video_segment(std::uint16_t segment) {
    return (segment | 0x0800) == color_video_segment;
}

void store_video_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    if (video_segment(segment) && offset < emulated::video_bytes) machine.video[offset] = value;
}

void store_video_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t word) {
    if (!video_segment(segment)) return;
    if (offset < emulated::video_bytes - 1) {
        machine.video[offset] = static_cast<std::uint8_t>(word & 0xFF);
        machine.video[offset + 1] = static_cast<std::uint8_t>(word >> 8);
        return;
    }
    // Half in, or wrapping to the segment's start: byte by byte.
    store_video_byte(segment, offset, static_cast<std::uint8_t>(word & 0xFF));
    // At offset 3999 the low byte lands and this one, at 4000, is dropped; at 0xFFFF the cast
    // wraps to 0, so only this one lands.
    store_video_byte(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(word >> 8));
}

void bios_scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                    std::uint8_t bottom, std::uint8_t right) {
    constexpr int last_row = emulated::rows - 1;
    constexpr int last_column = emulated::columns - 1;
    const int r1 = bottom > last_row ? last_row : bottom;
    const int c1 = right > last_column ? last_column : right;
    // Catches a window wholly off the screen as well as one whose edges are reversed.
    if (top > r1 || left > c1) return;
    const int height = r1 - top + 1;
    // A shift of the full height leaves the first loop nothing to copy, so the second blanks the
    // whole window.
    const int shift = (lines == 0 || lines >= height) ? height : lines;
    // Each row of the window is one span of memory: the rows below move up
    // whole, and the rows left at the bottom are blanked cell by cell.
    const std::size_t span = static_cast<std::size_t>(c1 - left + 1) * 2;
    const auto row_at = [left](int row) { return &machine.video[(row * emulated::columns + left) * 2]; };
    int row = top;
    // Going downwards reads each row before it is overwritten. With top 5, bottom 9 and 2 lines,
    // rows 5 to 7 take rows 7 to 9, then 8 and 9 are blanked.
    for (; row + shift <= r1; ++row) std::memcpy(row_at(row), row_at(row + shift), span);
    std::uint8_t blank[emulated::columns * 2];
    for (std::size_t i = 0; i < span; i += 2) {
        blank[i] = ' ';
        blank[i + 1] = attribute;
    }
    for (; row <= r1; ++row) std::memcpy(row_at(row), blank, span);
}

void bios_set_cursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    if (page != 0) return;  // only page 0 is shown
    machine.cursor_row = row;
    machine.cursor_column = column;
}

std::uint16_t bios_read_key() {
    return emulated::key_source ? emulated::key_source() : emulated::esc_key_word;
}

bool bios_key_ready() {
    return emulated::key_ready ? emulated::key_ready() : true;
}

void release_time_slice() {
    if (emulated::idle) emulated::idle();
}

MouseReset mouse_reset() {
    emulated::Mouse& m = machine.mouse;
    if (!m.installed) return {0, 0};
    const bool installed = m.installed;
    const bool wheel = m.wheel;
    // Clears pending presses, notches and `in_use` too; the two hardware facts are saved first
    // because they must survive a reset.
    m = {};
    m.installed = installed;
    m.wheel = wheel;
    m.cursor_level = -1;
    m.screen_mask = emulated::default_screen_mask;
    m.cursor_mask = emulated::default_cursor_mask;
    return {mouse_installed, 3};
}

void mouse_show_cursor() {
    emulated::Mouse& m = machine.mouse;
    if (!m.installed) return;
    // Hides add up but shows stop at 0: after two hides from 0 it takes two shows to bring the
    // cursor back.
    if (m.cursor_level < 0) ++m.cursor_level;
    m.in_use = true;
}

void mouse_hide_cursor() {
    emulated::Mouse& m = machine.mouse;
    if (m.installed && m.cursor_level > -0x7FFF) --m.cursor_level;
}

MousePresses mouse_presses(std::uint16_t button) {
    emulated::Mouse& m = machine.mouse;
    if (!m.installed) return {0, 0, 0, 0};
    // Has to come before the range check, which would reject 0xFFFF as a button.
    if (button == mouse_wheel) {
        if (!m.wheel) return {m.buttons, 0, 0, 0};
        const MousePresses result{m.buttons, m.notches, m.wheel_x, m.wheel_y};
        m.notches = 0;
        return result;
    }
    if (button > 2) return {m.buttons, 0, 0, 0};
    const MousePresses result{m.buttons, m.presses[button], m.press_x[button], m.press_y[button]};
    // Only the count restarts; the last position stays and is returned again if no new press
    // comes.
    m.presses[button] = 0;
    return result;
}

bool mouse_has_wheel() {
    return machine.mouse.installed && machine.mouse.wheel;
}

void mouse_set_text_cursor(std::uint16_t screen_mask, std::uint16_t cursor_mask) {
    emulated::Mouse& m = machine.mouse;
    if (!m.installed) return;
    m.screen_mask = screen_mask;
    m.cursor_mask = cursor_mask;
}

}  // namespace pc
