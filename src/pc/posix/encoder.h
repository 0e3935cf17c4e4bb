// The frame encoder: from what the terminal shows to the bytes that make it
// show the new image. A pure function; the caller keeps the frame last shown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/emulated/machine.h"
#include "pc/posix/caps.h"

namespace pc::posix {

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

// Bytes that turn `shown` into `next` on the terminal; only changed runs of
// cells are sent when `shown` is known, else the whole screen. The terminal
// is left with default colours, the right character set and the cursor
// placed (or hidden) as `next` says. Returns the count written to `out`.
std::size_t encode_frame(const Frame& shown, const Frame& next, const Capabilities& caps, char* out,
                         std::size_t capacity);

// The screen shown while the terminal is smaller than 80 x 25.
inline constexpr const char small_notice[] = "vokcolor needs a terminal of at least 80 x 25";
std::size_t encode_small_notice(int columns, int rows, const Capabilities& caps, char* out,
                                std::size_t capacity);

// The last image of a run on a terminal smaller than 80 x 25: as much of it
// as fits, from the top left. The notice is for a tool that still runs; once
// it has ended, its last image (a message, a cleared screen) is what counts.
std::size_t encode_clipped_frame(const Frame& next, int columns, int rows, const Capabilities& caps, char* out,
                                 std::size_t capacity);

// Hands the terminal back: default colours and character set, cursor shown.
std::size_t encode_finish(const Capabilities& caps, char* out, std::size_t capacity);

// Hands the terminal to the shell while the tool is stopped: as
// encode_finish, with the cursor at the start of the terminal's bottom row,
// cleared, so that the shell's report and prompt come below the image.
std::size_t encode_suspend(int rows, const Capabilities& caps, char* out, std::size_t capacity);

}  // namespace pc::posix
