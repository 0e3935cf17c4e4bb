// The seven colour fields: where each shows its number, which slot of the
// colour set it edits, the preview region it paints, and its legend entry.
#pragma once

#include <cstdint>

#include "console/keyboard.h"
#include "control/target.h"

inline constexpr int field_count = 7;

using Painter = void (*)();

struct ColorField {
    std::int16_t label_row;
    std::int16_t label_column;
    std::int16_t attribute;
    Painter painter;
};

// The rows first_row..last_row, `width` cells from `column` on.
struct PreviewRegion {
    std::int16_t first_row;
    std::int16_t last_row;
    std::int16_t column;
    std::uint16_t width;
};

// Each field's name in the legend, from its first letter to its last, on its
// label's row: the blanks between it and the label are neither. A press on
// the name, the label or the field's preview region selects the field.
struct LegendEntry {
    std::int16_t row;
    std::int16_t first_column;
    std::int16_t last_column;
};

// The legend's key lines, from the first letter of the text to its last (the
// blanks after it are not part of it): a press there acts as the key.
struct KeyLine {
    std::int16_t row;
    std::int16_t first_column;
    std::int16_t last_column;
    KeyCode key;
};
inline constexpr int key_line_count = 3;

extern ColorField color_fields[field_count];
extern const LegendEntry legend_entries[field_count];
extern const KeyLine key_lines[key_line_count];
extern const PreviewRegion preview_regions[field_count];
extern const std::int16_t field_slot[field_count];
extern const ColorBlock default_colors;

void copy_set_to_fields(const ColorSet& set);
void copy_fields_to_set(ColorSet& set);
void load_default_colors(std::int16_t set_index);

// Paints field `Field`'s preview region in the field's attribute.
template <int Field>
void paint_preview();
