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

}  // namespace

KeyCode run_editor() {
    mark(color_fields[0]);
    put_cursor_on(color_fields[0]);
    std::int16_t selected_field = 0;
    KeyCode last_key = 0;

    for (;;) {
        if (ends_loop(last_key)) return last_key;
        bool field_changed = false;
        last_key = read_key();
        ColorField& field = color_fields[selected_field];
        std::int16_t r = field.attribute;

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
            unmark(field);
            selected_field = static_cast<std::int16_t>(selected_field + 1);
            if (selected_field > field_count - 1) selected_field = 0;
            mark(color_fields[selected_field]);
            put_cursor_on(color_fields[selected_field]);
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
