// The frame encoder: from what the terminal shows to the bytes that make it
// show the new image. Pure functions; the caller keeps the frame last shown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/emulated/machine.h"
#include "pc/terminal/caps.h"
#include "pc/emulated/geometry.h"
#include "pc/terminal/rendition.h"

namespace pc::terminal {

// What the terminal shows: the image, the cursor, and whether the terminal's
// screen is known at all (after start, a resize or a resume it is not).
struct Frame {
    std::uint8_t cells[emulated::video_bytes];
    std::uint8_t cursor_row;
    std::uint8_t cursor_column;
    bool known;
};

// Room for the largest frame any capabilities can take.
inline constexpr std::size_t max_frame_bytes = 96 * 1024;

// Bytes that turn `shown` into `next` on a terminal of `size`, the image
// rows mapped as screen_row_of says and cut off at its right edge; only
// changed runs of cells are sent when `shown` is known, else the whole
// screen (always for the last image). The terminal is left with default
// colours, the right character set and the cursor placed (or hidden) as
// `next` says. Returns the count written to `out`.
std::size_t encode_frame(const Frame& shown, const Frame& next, emulated::ScreenSize size, Moment moment,
                         const Capabilities& caps, char* out, std::size_t capacity);

// Before the first image: what the terminal shows goes up into its
// scrollback, as newlines at the bottom row push it, and the screen is left
// blank in the default colours.
std::size_t encode_start(emulated::ScreenSize size, char* out, std::size_t capacity);

// The screen shown while the image does not fit: the notice
// (emulated/notice.h), wrapped to the terminal's width.
// `last_line`, where not null, follows on a line of its own.
std::size_t encode_small_notice(emulated::ScreenSize size, const Capabilities& caps, const char* last_line, char* out,
                                std::size_t capacity);

// Hands the terminal back: default colours and character set, cursor shown.
std::size_t encode_finish(char* out, std::size_t capacity);

// Hands the terminal to the shell while the tool is stopped: as
// encode_finish, with the cursor at the start of the terminal's bottom row,
// cleared, so that the shell's report and prompt come below the image.
std::size_t encode_suspend(int rows, char* out, std::size_t capacity);

}  // namespace pc::terminal
