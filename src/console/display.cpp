/*
 * Writes text and attributes straight into text video memory, and clears the screen and moves the
 * cursor through the BIOS. detect_display sets is_color and screen_target, and the memory writers
 * work out each address from that target, so it has to run before them.
 */
#include "console/display.h"

#include "pc/pc.h"

std::int16_t is_color = 0;
ScreenTarget screen_target = {0, 0};

void detect_display() {
    std::uint8_t data_area[pc::bios_data_copy_bytes];
    pc::copy_bios_data_area(data_area);
    // The port is stored low byte first.
    const std::uint16_t crtc_port = static_cast<std::uint16_t>(
        data_area[pc::bios_crtc_port_offset] | (data_area[pc::bios_crtc_port_offset + 1] << 8));
    if (crtc_port == pc::color_crtc_port) {
        is_color = 1;
        screen_target = {pc::color_video_segment, 0};
    } else {
        is_color = 0;
        screen_target = {pc::mono_video_segment, 0};
    }
}

// Offsets wrap at 64 KiB as they do within a segment.
static std::uint16_t cell_offset(std::int16_t row, std::int16_t column) {
    // A cell takes two bytes, character then attribute: row 1, column 41 lies (80 + 41) * 2 = 242
    // bytes past the target's offset.
    return static_cast<std::uint16_t>(screen_target.offset + (row * screen_columns + column) * 2);
}

void write_text(const char* text, std::int16_t row, std::int16_t column, std::int16_t attribute) {
    if (text == nullptr) return;
    std::uint16_t offset = cell_offset(row, column);
    const std::uint16_t high = static_cast<std::uint16_t>((attribute & 0xFF) << 8);
    // Text that reaches the last column is cut off there, not carried to the next row.
    for (std::int16_t running = column; running < screen_columns; ++running) {
        const auto character = static_cast<std::uint8_t>(*text++);
        if (character == 0) return;
        pc::store_video_word(screen_target.segment, offset, static_cast<std::uint16_t>(high | character));
        offset = static_cast<std::uint16_t>(offset + 2);
    }
}

void fill_attribute(std::int16_t column, std::int16_t row, std::uint16_t count, std::int16_t attribute) {
    // The extra 1 lands on the attribute byte, so the characters stay as they are.
    std::uint16_t offset = static_cast<std::uint16_t>(cell_offset(row, column) + 1);
    for (std::uint16_t i = 0; i < count; ++i) {
        pc::store_video_byte(screen_target.segment, offset, static_cast<std::uint8_t>(attribute & 0xFF));
        offset = static_cast<std::uint16_t>(offset + 2);
    }
}

void clear_screen() {
    // A scroll by 0 lines blanks the whole window; its corners are inclusive, hence the - 1.
    pc::bios_scroll_up(0, plain_attribute, 0, 0, screen_rows - 1, screen_columns - 1);
}

void set_cursor(std::int16_t column, std::int16_t row) {
    pc::bios_set_cursor(0, static_cast<std::uint8_t>(row & 0xFF), static_cast<std::uint8_t>(column & 0xFF));
}
