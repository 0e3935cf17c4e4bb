#include "console/keyboard.h"

#include "console/display.h"
#include "pc/pc.h"

KeyCode read_key() {
    return key_code_of(pc::bios_read_key());
}

std::int16_t has_pointer = 0;

namespace {

std::int16_t has_wheel = 0;
// Notches the driver has counted and the caller has not had yet, down
// positive, with where the wheel was turned.
std::int16_t pending_notches = 0;
PointerEvent wheel_place = {PointerAction::none, 0, 0};

constexpr PointerEvent no_pointer = {PointerAction::none, 0, 0};

// The driver's own text cursor turns over attribute bits that a monochrome
// adapter shows alike, so it vanishes over most of the chart. No change of
// the attribute alone shows on every cell: a blank has no ink, so only
// reverse video tells blanks apart, and no mask makes every attribute
// reverse but the reverse ones. So the pointer is a glyph of its own, a
// bright medium shade, which no cell of the editor screen holds and which
// shows half lit over dark and lit cells alike.
constexpr std::uint16_t mono_screen_mask = 0x0000;
constexpr std::uint16_t mono_cursor_mask = 0x0FB1;

PointerEvent at_cell(PointerAction action, std::uint16_t x, std::uint16_t y) {
    return {action, static_cast<std::int16_t>(y / pc::mouse_cell_size),
            static_cast<std::int16_t>(x / pc::mouse_cell_size)};
}

PointerEvent next_notch() {
    PointerEvent event = wheel_place;
    if (pending_notches > 0) {
        event.action = PointerAction::wheel_down;
        --pending_notches;
    } else {
        event.action = PointerAction::wheel_up;
        ++pending_notches;
    }
    return event;
}

bool take_pointer(PointerEvent& event) {
    const pc::MousePresses left = pc::mouse_presses(pc::mouse_left_button);
    if (left.count > 0) {
        event = at_cell(PointerAction::left_press, left.x, left.y);
        return true;
    }
    if (has_wheel != 0) {
        const pc::MousePresses wheel = pc::mouse_presses(pc::mouse_wheel);
        if (wheel.count != 0) {
            const int sum = pending_notches + wheel.count;
            pending_notches = static_cast<std::int16_t>(sum > 0x7FFF ? 0x7FFF : sum < -0x7FFF ? -0x7FFF : sum);
            wheel_place = at_cell(PointerAction::none, wheel.x, wheel.y);
        }
    }
    if (pending_notches == 0) return false;
    event = next_notch();
    return true;
}

}  // namespace

void start_pointer() {
    has_pointer = pc::mouse_reset().status == pc::mouse_installed ? 1 : 0;
    has_wheel = has_pointer != 0 && pc::mouse_has_wheel() ? 1 : 0;
    if (has_pointer != 0 && is_color == 0) pc::mouse_set_text_cursor(mono_screen_mask, mono_cursor_mask);
    pending_notches = 0;
}

void stop_pointer() {
    if (has_pointer == 0) return;
    pc::mouse_reset();
    has_pointer = 0;
    has_wheel = 0;
    pending_notches = 0;
}

InputEvent read_input() {
    if (has_pointer == 0) return {read_key(), no_pointer};
    if (pending_notches != 0) return {0, next_notch()};
    InputEvent event = {0, no_pointer};
    pc::mouse_show_cursor();
    for (;;) {
        if (pc::bios_key_ready()) {
            event.key = read_key();
            break;
        }
        if (take_pointer(event.pointer)) break;
        pc::release_time_slice();
    }
    pc::mouse_hide_cursor();
    return event;
}
