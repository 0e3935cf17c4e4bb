#include "editor/fields.h"

#include "console/display.h"

const PreviewRegion preview_regions[field_count] = {
    {1, 10, 1, 37},   // Help screen: the whole left panel
    {1, 1, 41, 38},   // File Header
    {2, 5, 41, 38},   // Text Area
    {6, 8, 41, 38},   // Block Color
    {9, 9, 41, 38},   // Warning Messages
    {10, 10, 41, 26}, // Mode/Information
    {10, 10, 67, 12}, // wrapped...
};

template <int Field>
void paint_preview() {
    const PreviewRegion& region = preview_regions[Field];
    for (std::int16_t row = region.first_row; row <= region.last_row; ++row) {
        // The attribute is read at each call, so a new value has to be stored before the painter
        // runs.
        fill_attribute(region.column, row, region.width, color_fields[Field].attribute);
    }
}

ColorField color_fields[field_count] = {
    {12, 52, 0, paint_preview<0>}, {13, 52, 0, paint_preview<1>}, {14, 52, 0, paint_preview<2>},
    {15, 52, 0, paint_preview<3>}, {13, 75, 0, paint_preview<4>}, {14, 75, 0, paint_preview<5>},
    {15, 75, 0, paint_preview<6>},
};

const LegendEntry legend_entries[field_count] = {
    {12, 40, 50}, {13, 40, 50}, {14, 40, 48}, {15, 40, 50}, {13, 58, 73}, {14, 58, 73}, {15, 58, 67},
};

const KeyLine key_lines[key_line_count] = {
    {13, 1, 24, key_f2},   // "F2 = Load default colors"
    {14, 1, 9, key_f3},    // "F3 = Quit"
    {15, 0, 28, key_f10},  // "F10 = Write colors to vok.exe"
};

// Each slot appears once, so copying back fills the whole set. With the colour defaults, field 0
// takes slot 5, 0x1A, and field 1 takes slot 0, 0x4B.
const std::int16_t field_slot[field_count] = {5, 0, 1, 3, 4, 2, 6};

const ColorBlock default_colors = {{
    {{0x0070, 0x0007, 0x0070, 0x0070, 0x000F, 0x0007, 0x0070}},
    {{0x004B, 0x0007, 0x0017, 0x007F, 0x000F, 0x001A, 0x001A}},
}};

void copy_set_to_fields(const ColorSet& set) {
    for (int i = 0; i < field_count; ++i) color_fields[i].attribute = set.slots[field_slot[i]];
}

void copy_fields_to_set(ColorSet& set) {
    for (int i = 0; i < field_count; ++i) set.slots[field_slot[i]] = color_fields[i].attribute;
}

// The index is used unchecked and must be 0 or 1. Only the fields change here, not color_block.
void load_default_colors(std::int16_t set) {
    copy_set_to_fields(default_colors.sets[set]);
}
