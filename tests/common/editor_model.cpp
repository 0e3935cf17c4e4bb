/*
 * Models an editing session on one set of a target: its fields are loaded once, then keys, pointer
 * presses and wheel turns change the selected field or move the selection. Wheel turns and pointer
 * targets that carry a key go through press. The first ending key freezes the state, and written
 * turns it into bytes.
 */
#include "editor_model.h"

#include "pointer_rules.h"

namespace oracle {

namespace {

// Keeps the low 16 bits, so 32768 becomes -32768.
std::int16_t wrapped(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

}  // namespace

std::int16_t after_up(std::int16_t value) {
    const std::int16_t r = wrapped(value - 1);
    return r < 0 ? std::int16_t{127} : r;
}

std::int16_t after_down(std::int16_t value) {
    const std::int16_t r = wrapped(value + 1);
    return r > 127 ? std::int16_t{0} : r;
}

std::int16_t after_page_up(std::int16_t value) {
    const std::int16_t r = wrapped(value - 16);
    // The low four bits survive the wrap: 5 - 16 is -11, whose low digit is 5, giving 0x75.
    return r < 0 ? static_cast<std::int16_t>(0x70 + (r & 0x0F)) : r;
}

std::int16_t after_page_down(std::int16_t value) {
    const std::int16_t r = wrapped(value + 16);
    // From 0x75 the sum is 0x85, which wraps to 5.
    return r > 127 ? static_cast<std::int16_t>(r & 0x0F) : r;
}

EditorModel::EditorModel(const Bytes& target, int set) : target_(target), set_(set) {
    fields_of(set_in(target_, set_), fields_);
}

EditorModel::EditorModel(int set) : EditorModel(sample_target(), set) {}

void EditorModel::press(Key key) {
    if (ending_) return;
    std::int16_t& field = fields_[selected_];
    switch (key) {
    case Key::up: field = after_up(field); break;
    case Key::down: field = after_down(field); break;
    case Key::page_up: field = after_page_up(field); break;
    case Key::page_down: field = after_page_down(field); break;
    case Key::enter: selected_ = (selected_ + 1) % slot_count; break;
    case Key::f2: fields_of(default_slots[set_], fields_); break;
    case Key::f3:
    case Key::f10:
    case Key::esc: ending_ = key; break;
    default: break;  // no role in the editor
    }
}

void EditorModel::press_at(int row, int column) {
    if (ending_) return;
    const PointerTarget target = pointer_target(row, column);
    if (target.key) return press(*target.key);
    // The value goes into the field selected before this press; the selection moves only
    // afterwards.
    if (target.chart_value >= 0) fields_[selected_] = static_cast<std::int16_t>(target.chart_value);
    if (target.field >= 0) selected_ = target.field;
}

void EditorModel::turn_wheel(bool up) {
    if (ending_) return;
    press(up ? Key::up : Key::down);
}

Bytes EditorModel::written() const {
    // Esc, F3 or a session not yet ended gives back the target unchanged.
    if (ending_ != Key::f10) return target_;
    return with_set(target_, set_, slots_of(fields_));
}

}  // namespace oracle
