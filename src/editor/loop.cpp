#include "editor/loop.h"

#include "console/display.h"
#include "control/target.h"
#include "editor/fields.h"
#include "editor/screen.h"

namespace {

char label_buffer[label_size];

void mark(const ColorField& field) {
    format_marked(label_buffer, field.attribute);
    write_text(label_buffer, field.label_row, field.label_column, field.attribute);
}

void unmark(const ColorField& field) {
    format_bracketed(label_buffer, field.attribute);
    write_text(label_buffer, field.label_row, field.label_column, field.attribute);
}

void put_cursor_on(const ColorField& field) {
    set_cursor(static_cast<std::int16_t>(field.label_column + 3), field.label_row);
}

// 16-bit two's-complement arithmetic, wrapping at both ends.
std::int16_t add16(std::int16_t a, int delta) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint16_t>(delta));
}

std::int16_t low_four_bits(std::int16_t value) {
    return static_cast<std::int16_t>(value & 0x0F);
}

bool ends_loop(KeyCode key) {
    return key == key_f3 || key == key_f10 || key == key_esc;
}

void select_field(std::int16_t& selected_field, std::int16_t next) {
    unmark(color_fields[selected_field]);
    selected_field = next;
    mark(color_fields[selected_field]);
    put_cursor_on(color_fields[selected_field]);
}

bool within(std::int16_t value, std::int16_t low, std::int16_t high) {
    return value >= low && value <= high;
}

// The value of the chart cell at a screen position, or -1 off the chart.
std::int16_t chart_value_at(std::int16_t row, std::int16_t column) {
    if (!within(row, chart_first_row, chart_first_row + chart_row_count - 1)) return -1;
    if (!within(column, 0, chart_values_per_row * chart_cell_width - 1)) return -1;
    return static_cast<std::int16_t>((row - chart_first_row) * chart_values_per_row + column / chart_cell_width);
}

// The field whose label, name in the legend or preview region holds a
// screen position, or -1.
std::int16_t field_at(std::int16_t row, std::int16_t column) {
    for (std::int16_t i = 0; i < field_count; ++i) {
        const ColorField& field = color_fields[i];
        const auto last_of_label = static_cast<std::int16_t>(field.label_column + label_size - 2);  // no NUL
        if (row == field.label_row && within(column, field.label_column, last_of_label)) return i;
        const LegendEntry& entry = legend_entries[i];
        if (row == entry.row && within(column, entry.first_column, entry.last_column)) return i;
        const PreviewRegion& region = preview_regions[i];
        if (within(row, region.first_row, region.last_row) &&
            within(column, region.column, static_cast<std::int16_t>(region.column + region.width - 1))) {
            return i;
        }
    }
    return -1;
}

// The key line at a screen position, or 0.
KeyCode key_line_at(std::int16_t row, std::int16_t column) {
    for (const KeyLine& line : key_lines) {
        if (row == line.row && within(column, line.first_column, line.last_column)) return line.key;
    }
    return 0;
}

// A press on a key line stands for its key, the wheel for Up and Down.
KeyCode key_of_pointer(const PointerEvent& pointer) {
    switch (pointer.action) {
    case PointerAction::left_press: return key_line_at(pointer.row, pointer.column);
    case PointerAction::wheel_up: return key_up;
    case PointerAction::wheel_down: return key_down;
    default: return 0;
    }
}

}  // namespace

KeyCode run_editor() {
    mark(color_fields[0]);
    put_cursor_on(color_fields[0]);
    std::int16_t selected_field = 0;
    KeyCode last_key = 0;

    for (;;) {
        if (ends_loop(last_key)) return last_key;
        bool field_changed = false;
        const InputEvent event = read_input();
        // A pointer event that stands for a key is that key from here on, so
        // a press on the F3 or F10 line ends the loop as the key does.
        last_key = event.key != 0 ? event.key : key_of_pointer(event.pointer);
        ColorField& field = color_fields[selected_field];
        std::int16_t r = field.attribute;

        // A press on the chart takes that value as the keys would bring it;
        // one on a field selects it as Enter would.
        if (last_key == 0 && event.pointer.action == PointerAction::left_press) {
            const std::int16_t value = chart_value_at(event.pointer.row, event.pointer.column);
            const std::int16_t target = field_at(event.pointer.row, event.pointer.column);
            if (value >= 0) {
                r = value;
                field_changed = true;
            } else if (target >= 0) {
                select_field(selected_field, target);
            }
        }

        switch (last_key) {
        case key_up:
            r = add16(r, -1);
            if (r < 0) r = 127;
            field_changed = true;
            break;
        case key_down:
            r = add16(r, 1);
            if (r > 127) r = 0;
            field_changed = true;
            break;
        case key_page_up:
            r = add16(r, -16);
            if (r < 0) r = static_cast<std::int16_t>(0x70 + low_four_bits(r));
            field_changed = true;
            break;
        case key_page_down:
            r = add16(r, 16);
            if (r > 127) r = low_four_bits(r);
            field_changed = true;
            break;
        case key_enter:
            select_field(selected_field,
                         selected_field == field_count - 1 ? 0 : static_cast<std::int16_t>(selected_field + 1));
            break;
        case key_f2:
            load_default_colors(set_index);
            for (const ColorField& each : color_fields) {
                unmark(each);
                each.painter();
            }
            mark(color_fields[selected_field]);
            break;
        default:
            break;
        }

        if (field_changed) {
            field.attribute = r;
            mark(field);
            field.painter();
        }
    }
}
