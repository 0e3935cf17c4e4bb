// In a locale that is not UTF-8 the terminal may take UTF-8 all the same
// (PuTTY, the Linux console), and then ignores the switch to its
// line-drawing set. Where a two-byte character leaves the cursor tells.
// Pure functions; the presentation does the asking.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/terminal/caps.h"

namespace pc::terminal {

// How long the answer is awaited: an ssh round trip to the far side of the
// world (about 300 ms) with room for a busy terminal. A terminal that never
// answers costs this once, at start, and gets frames that show right anyway.
inline constexpr int glyph_probe_wait_ms = 500;

// At the start of terminal row `row` (from 0; at least 1, so that the answer
// cannot be taken for a key), a character that UTF-8 writes in two bytes,
// then the question where the cursor is. The count written, 0 where it does
// not fit.
std::size_t encode_glyph_probe(int row, char* out, std::size_t capacity);
// That row blank again, in the default colours.
std::size_t encode_glyph_probe_erase(int row, char* out, std::size_t capacity);

enum class GlyphSet : std::uint8_t {
    unknown,       // no answer, or one that makes no sense: plain ASCII
    utf8,          // the character took one column
    line_drawing,  // it took two: a terminal of one byte a character
};

struct GlyphProbeAnswer {
    bool found;
    std::size_t start;   // where the report lies in the bytes
    std::size_t length;  // and its length, to take it out
    GlyphSet glyphs;
};

// The first cursor position report (CSI row ; column R) with a row of 2 or
// more in `bytes`, and what its column says. Keys typed meanwhile stay
// around it; a key never reports that form with a row above 1 (Shift+F3 is
// CSI 1 ; 2 R).
GlyphProbeAnswer find_glyph_probe_answer(const std::uint8_t* bytes, std::size_t length);

// The capabilities the answer leaves.
void apply_glyph_set(GlyphSet glyphs, Capabilities& caps);

}  // namespace pc::terminal
