// The editor's rules: what each key does to the seven fields and the
// selection, what the screen shows then, and what F10 writes. Worked out
// from the rules of the keys, not from the tool.
#pragma once

#include <cstdint>
#include <optional>

#include "expected_screen.h"
#include "keys.h"
#include "target_layout.h"

namespace oracle {

// The attribute keys' arithmetic, 16-bit and wrapping, on any word.
std::int16_t after_up(std::int16_t value);
std::int16_t after_down(std::int16_t value);
std::int16_t after_page_up(std::int16_t value);
std::int16_t after_page_down(std::int16_t value);

class EditorModel {
public:
    // A run that edits set `set` (mono_set or color_set) of `target`.
    EditorModel(const Bytes& target, int set);
    // A run on a target holding the default sets.
    explicit EditorModel(int set = color_set);

    // One key; after F3, F10 or Esc the run has ended and keys change nothing.
    void press(Key key);
    template <class Keys>
    void press_all(const Keys& keys) {
        for (const Key k : keys) press(k);
    }
    // The pointer: a left-button press at a screen cell gives the selected
    // field a chart value as the keys would, or selects a field as Enter
    // does, or on a key line of the legend is that key (F3 and F10 end the
    // run); a notch of the wheel is Up or Down.
    void press_at(int row, int column);
    void turn_wheel(bool up);

    const std::int16_t (&fields() const)[slot_count] { return fields_; }
    int selected() const { return selected_; }
    int set() const { return set_; }
    bool ended() const { return ending_.has_value(); }
    std::optional<Key> ending() const { return ending_; }

    // The screen while the editor runs.
    expected::Screen screen() const { return expected::editor_screen(fields_, selected_); }
    // The target once the run has ended: the fields stored into the edited
    // set after F10, the other set and every other byte as they were; the
    // target unchanged after any other ending (or none yet).
    Bytes written() const;

private:
    Bytes target_;
    int set_;
    std::int16_t fields_[slot_count];
    int selected_ = 0;
    std::optional<Key> ending_;
};

}  // namespace oracle
