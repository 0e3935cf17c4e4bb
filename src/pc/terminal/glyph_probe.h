// In a locale that is not UTF-8 the terminal may take UTF-8 all the same
// (PuTTY, the Linux console), and then ignores the switch to its
// line-drawing set. Where a two-byte character leaves the cursor tells.
// Pure functions; the presentation does the asking.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/terminal/caps.h"

namespace pc::terminal {

// How long the first image waits for the answer: an ssh round trip to the
// far side of the world (about 300 ms) with room for a busy terminal. A
// terminal that never answers costs this once and gets frames that show
// right anyway; one that answers later gets its glyphs then.
inline constexpr int glyph_probe_wait_ms = 500;

// At the start of terminal row `row` (from 0), with the cursor hidden
// where `hide_cursor` says the terminal can, a character that UTF-8 writes
// in two bytes, in one colour on itself; then the question where the
// cursor is, and the row blank again in the default colours, all in one
// write, so that the terminal shows none of it. The count written, 0 where
// it does not fit.
std::size_t encode_glyph_probe(int row, bool hide_cursor, char* out, std::size_t capacity);

enum class GlyphSet : std::uint8_t {
    unknown,       // no answer, or one that makes no sense: plain ASCII
    utf8,          // the character took one column
    line_drawing,  // it took two: a terminal of one byte a character
};

// What the column of the answer says: the character stood in the first.
GlyphSet glyph_set_answered(int column);

// The capabilities the answer leaves.
void apply_glyph_set(GlyphSet glyphs, Capabilities& caps);

}  // namespace pc::terminal
