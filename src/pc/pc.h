// The PC that the console stands on, in the PC's own shapes: the BIOS data
// area, text video memory, the BIOS video and keyboard services, the mouse
// driver, files and the run's frame. Each platform realises this header
// once; the console, the control and the editor know nothing else of the
// machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr std::uint16_t color_video_segment = 0xB800;
inline constexpr std::uint16_t mono_video_segment = 0xB000;
inline constexpr std::uint16_t color_crtc_port = 0x3D4;
inline constexpr std::uint16_t mono_crtc_port = 0x3B4;

// The 64 bytes of the BIOS data area from 0040:0049 (video mode byte onward);
// the word at 0040:0063, byte 0x1A of the copy, is the CRT controller's port.
inline constexpr int bios_data_copy_bytes = 64;
inline constexpr int bios_crtc_port_offset = 0x63 - 0x49;
void copy_bios_data_area(std::uint8_t (&copy)[bios_data_copy_bytes]);

// Text video memory, addressed as segment:offset. The word's low byte is the
// character, its high byte the attribute, as one store puts them both.
void store_video_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
void store_video_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t word);

// INT 10h service 06h: scroll the window up; a line count of 0 blanks it.
void bios_scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                    std::uint8_t bottom, std::uint8_t right);
// INT 10h service 02h: cursor position of a display page.
void bios_set_cursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);
// INT 16h service 00h: waits for a keystroke; scan code high, ASCII code low.
std::uint16_t bios_read_key();
// INT 16h service 01h: whether a keystroke waits; it stays in the buffer.
bool bios_key_ready();
// INT 2Fh service 1680h: a program polling for input gives up its time slice.
void release_time_slice();

// INT 33h, the mouse driver. Positions are the driver's, in 80 x 25 text
// mode 8 per column and 8 per row.
inline constexpr std::uint16_t mouse_installed = 0xFFFF;
inline constexpr std::uint16_t mouse_left_button = 0;
inline constexpr std::uint16_t mouse_right_button = 1;
inline constexpr std::uint16_t mouse_middle_button = 2;
inline constexpr std::uint16_t mouse_wheel = 0xFFFF;  // the wheel extension's "button"
inline constexpr std::uint16_t mouse_cell_size = 8;

// Service 00h: resets the driver, its cursor hidden. `status` is
// mouse_installed where there is a driver.
struct MouseReset {
    std::uint16_t status;
    std::uint16_t buttons;
};
MouseReset mouse_reset();
void mouse_show_cursor();  // service 01h
void mouse_hide_cursor();  // service 02h
// Service 05h: the presses of `button` since the last call and where the
// last one was; for mouse_wheel, the notches turned (down positive) and
// where. The count starts again from 0.
struct MousePresses {
    std::uint16_t buttons;  // down now, bit 0 the left one
    std::int16_t count;
    std::uint16_t x;
    std::uint16_t y;
};
MousePresses mouse_presses(std::uint16_t button);
// Service 11h: whether the driver has the wheel extension and a wheel.
bool mouse_has_wheel();
// Service 0Ah with BX = 0, the software text cursor: the cell under it shows
// its word (character low, attribute high) AND screen_mask, XOR cursor_mask.
// A reset brings back the driver's own masks.
void mouse_set_text_cursor(std::uint16_t screen_mask, std::uint16_t cursor_mask);

// An open file, used as the C library's FILE is; whether it is buffered is
// the platform's affair.
struct File;
enum SeekOrigin : int { seek_start = 0, seek_current = 1, seek_end = 2 };

// Outcome of opening the target: an open file, or why there is none.
enum class OpenStatus : std::uint8_t {
    opened,
    not_found,  // missing, ambiguous, not a regular file, or the open refused
    in_use,     // another run holds the target's lock
};
struct OpenResult {
    File* file;
    OpenStatus status;
};

// Opens an existing regular file for update in binary mode (never creating,
// truncating or extending it), found as MS-DOS finds a name in the current
// directory, and locks it for the run where the file system can lock.
OpenResult file_open_update(const char* name);
// Each returns 0 on success, as fseek, fflush and fclose do.
int file_seek(File* file, long offset, SeekOrigin origin);
std::size_t file_read(void* buffer, std::size_t size, std::size_t count, File* file);
std::size_t file_write(const void* buffer, std::size_t size, std::size_t count, File* file);
int file_flush(File* file);
int file_sync(File* file);  // after a flush: the data has reached the disk
int file_close(File* file);
// The file's length in bytes, or -1 when it cannot be told.
long long file_length(File* file);

}  // namespace pc
