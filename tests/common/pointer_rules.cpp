#include "pointer_rules.h"

#include <cstdio>
#include <cstring>

#include "palette.h"

namespace oracle {

namespace {

using expected::Region;

bool inside(const Region& r, int row, int column) {
    return row >= r.first_row && row <= r.last_row && column >= r.first_column && column <= r.last_column;
}

}  // namespace

Region legend_name(int field) {
    const Region label = expected::label_position(field);
    const char* line = expected::legend_line(label.first_row);
    const char* name = std::strstr(line, field_names[field]);
    if (name == nullptr) return {-1, -1, -1, -1};
    const int first = static_cast<int>(name - line);
    return {label.first_row, label.first_row, first, first + static_cast<int>(std::strlen(field_names[field])) - 1};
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
    // No row holds the text. A region of -1 contains no cell of the screen, so inside() turns down
    // every real position.
    return {-1, -1, -1, -1};
}

PointerTarget pointer_target(int row, int column) {
    if (row >= 17 && row <= 24 && column >= 0 && column < 80) return {(row - 17) * 16 + column / 5, -1, {}};
    for (int f = 0; f < expected::field_count; ++f) {
        if (inside(expected::label_position(f), row, column) || inside(legend_name(f), row, column) ||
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
    // A chart value or field that does not apply is -1, so the >= 0 tests tell the kinds of target
    // apart. A press on another key line, or on nothing, leaves every flag false.
    if (target.chart_value >= 0) {
        // As an attribute key: the selected field's label and region.
        redraw.labels[selected] = true;
        redraw.regions[selected] = true;
    } else if (target.field >= 0) {
        // As Enter: the old label unmarked, the new one marked.
        redraw.labels[selected] = true;
        // If the press lands on the field already selected, both lines set the same flag and one
        // label is written.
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

expected::Cell under_text_pointer(expected::Cell cell, std::uint16_t screen_mask, std::uint16_t cursor_mask) {
    // For example 'A' in 0x07 is the word 0x0741; with masks 0x77FF and 0x7700 it becomes 0x7041,
    // the same letter in 0x70.
    const auto word = static_cast<std::uint16_t>((((cell.attribute << 8) | cell.character) & screen_mask) ^ cursor_mask);
    return {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
}

namespace {

struct MonoLook {
    bool dark;
    Style style;
    char32_t glyph;
    bool operator==(const MonoLook&) const = default;
};

bool blank_glyph(char32_t glyph) { return glyph == U' ' || glyph == U'\u00A0'; }

MonoLook mono_look(expected::Cell cell) {
    if (hides_text(cell.attribute, Mode::mono)) return {true, {}, U' '};
    Style style = style_of(cell.attribute, Mode::mono);
    const char32_t glyph = cp437_glyph(cell.character);
    if (glyph == U'\u2588') {
        // Ink on every pixel: dark all over in reverse video, and otherwise
        // lit all over as a reverse blank is, brighter where bold.
        if (style.reverse) return {true, {}, U' '};
        Style lit;
        lit.reverse = true;
        lit.bold = style.bold;
        lit.blink = style.blink;
        return {false, lit, U' '};
    }
    if (blank_glyph(glyph) && !style.reverse && !style.underline) return {true, {}, U' '};
    if (blank_glyph(glyph)) {
        // No ink for intensity or blink to show on, but an underline has some.
        style.blink = false;
        if (!style.underline) style.bold = false;
        return {false, style, U' '};
    }
    return {false, style, glyph};
}

}  // namespace

bool look_alike_on_mono(expected::Cell a, expected::Cell b) { return mono_look(a) == mono_look(b); }

std::string where_text_pointer_hides(std::uint16_t screen_mask, std::uint16_t cursor_mask) {
    std::string report;
    int found = 0;
    for (int value = 0; value < 256; ++value) {
        std::int16_t fields[expected::field_count];
        for (std::int16_t& f : fields) f = static_cast<std::int16_t>(value);
        const int selected = value % (expected::field_count + 1) - 1;  // -1: none marked
        const expected::Screen screen = expected::editor_screen(fields, selected);
        for (int row = 0; row < expected::rows; ++row) {
            for (int column = 0; column < expected::columns; ++column) {
                const expected::Cell cell = screen.cells[row][column];
                if (!look_alike_on_mono(cell, under_text_pointer(cell, screen_mask, cursor_mask))) continue;
                if (++found > 8) continue;
                char line[48];
                std::snprintf(line, sizeof line, "%d,%d '%c'/0x%02X\n", row, column,
                              cell.character >= 0x20 && cell.character < 0x7F ? cell.character : '?',
                              cell.attribute);
                report += line;
            }
        }
    }
    if (found > 8) report += "and " + std::to_string(found - 8) + " more, " + std::to_string(found) + " in all\n";
    return report;
}

}  // namespace oracle
