#include "pointer_rules.h"

#include <cstring>

namespace oracle {

namespace {

using expected::Region;

bool inside(const Region& r, int row, int column) {
    return row >= r.first_row && row <= r.last_row && column >= r.first_column && column <= r.last_column;
}

}  // namespace

Region legend_entry(int field) {
    const Region label = expected::label_position(field);
    const char* line = expected::legend_line(label.first_row);
    const char* name = std::strstr(line, field_names[field]);
    const int first = name != nullptr ? static_cast<int>(name - line) : label.first_column;
    return {label.first_row, label.first_row, first, label.last_column};
}

Region key_line_region(int line) {
    const char* text = key_lines[line].text;
    for (int row = 12; row <= 15; ++row) {
        const char* in = expected::legend_line(row);
        if (const char* at = std::strstr(in, text)) {
            const int first = static_cast<int>(at - in);
            return {row, row, first, first + static_cast<int>(std::strlen(text)) - 1};
        }
    }
    return {-1, -1, -1, -1};
}

PointerTarget pointer_target(int row, int column) {
    if (row >= 17 && row <= 24 && column >= 0 && column < 80) return {(row - 17) * 16 + column / 5, -1, {}};
    for (int f = 0; f < expected::field_count; ++f) {
        if (inside(expected::label_position(f), row, column) || inside(legend_entry(f), row, column) ||
            inside(expected::preview_region(f), row, column)) {
            return {-1, f, {}};
        }
    }
    for (int line = 0; line < key_line_count; ++line) {
        if (inside(key_line_region(line), row, column)) return {-1, -1, key_lines[line].key};
    }
    return {-1, -1, {}};
}

Redraw redraw_of_press(int selected, int row, int column) {
    Redraw redraw{};
    const PointerTarget target = pointer_target(row, column);
    if (target.chart_value >= 0) {
        // As an attribute key: the selected field's label and region.
        redraw.labels[selected] = true;
        redraw.regions[selected] = true;
    } else if (target.field >= 0) {
        // As Enter: the old label unmarked, the new one marked.
        redraw.labels[selected] = true;
        redraw.labels[target.field] = true;
    } else if (target.key == Key::f2) {
        // As F2: every label and every region.
        for (int f = 0; f < expected::field_count; ++f) redraw.labels[f] = redraw.regions[f] = true;
    }
    return redraw;
}

Redraw redraw_of_notch(int selected) {
    Redraw redraw{};
    redraw.labels[selected] = true;
    redraw.regions[selected] = true;
    return redraw;
}

}  // namespace oracle
