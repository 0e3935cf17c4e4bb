// Where a press of the pointer lands on the editor screen, and what the
// editor redraws for a press or a notch of the wheel, worked out from the
// layout, not from the tool. What they do to the fields is EditorModel's.
// And the monochrome adapter's view of the driver's text pointer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "expected_screen.h"
#include "keys.h"

namespace oracle {

inline constexpr const char* field_names[expected::field_count] = {
    "Help screen", "File Header", "Text Area", "Block Color", "Warning Messages", "Mode/Information", "wrapped...",
};

// A field's name in the legend, from its first letter to its last, on its
// label's row; the blanks between it and the label belong to neither.
expected::Region legend_name(int field);

// The legend's key lines, each the text of a key that a press on it stands
// for: from its first letter to its last, the blanks after it left out.
struct KeyLine {
    const char* text;
    Key key;
};
inline constexpr int key_line_count = 3;
inline constexpr KeyLine key_lines[key_line_count] = {
    {"F2 = Load default colors", Key::f2},
    {"F3 = Quit", Key::f3},
    {"F10 = Write colors to vok.exe", Key::f10},
};
// Where key line `line` stands in the legend.
expected::Region key_line_region(int line);

// Where a left-button press lands: a value of the chart (rows 17 to 24,
// five columns to a value), or a field (its label, its name in the legend or
// its preview region), or a key line, or none of them (-1, -1 and no key).
struct PointerTarget {
    int chart_value;
    int field;
    std::optional<Key> key;
};
PointerTarget pointer_target(int row, int column);

// What the editor redraws: whose labels it writes and whose regions it paints.
struct Redraw {
    bool labels[expected::field_count];
    bool regions[expected::field_count];
};
// For a left-button press at a cell, and for a notch, with `selected` the
// field selected before.
Redraw redraw_of_press(int selected, int row, int column);
Redraw redraw_of_notch(int selected);

// The cell as the driver's text pointer shows it: its word (character low,
// attribute high) AND the screen mask, XOR the cursor mask.
expected::Cell under_text_pointer(expected::Cell cell, std::uint16_t screen_mask, std::uint16_t cursor_mask);
// Whether a person tells the two cells apart on a monochrome adapter: what
// shows nothing (attribute & 0x77 == 0, or a blank glyph in plain video) is
// one dark cell; otherwise reverse video, underline, intensity, blink and
// the glyph each count, intensity and blink only where some ink shows.
bool look_alike_on_mono(expected::Cell a, expected::Cell b);
// The cells of the editor screen (panels, legend, chart and the blank row
// between) under which a text pointer of these masks looks as the cell does
// without it, on editor screens whose fields hold every value 0 to 255 (a
// target's block may hold any), marked and not: "row,col 'c'/0xNN" for the
// first few of them and how many in all, empty when the pointer shows on
// every one.
std::string where_text_pointer_hides(std::uint16_t screen_mask, std::uint16_t cursor_mask);

}  // namespace oracle
