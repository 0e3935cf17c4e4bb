#include "pc/terminal/glyph_probe.h"

#include <cstdio>

namespace pc::terminal {

std::size_t encode_glyph_probe(int row, bool hide_cursor, char* out, std::size_t capacity) {
    // e with acute accent: both bytes printable in any single-byte set (no
    // C1 control), so a terminal that takes bytes as characters shows two.
    const int n = std::snprintf(out, capacity, "%s\x1b[%dH\x1b[30;40m\xc3\xa9\x1b[m\x1b[6n\x1b[%dH\x1b[K",
                                hide_cursor ? "\x1b[?25l" : "", row + 1, row + 1);
    return n > 0 && static_cast<std::size_t>(n) < capacity ? static_cast<std::size_t>(n) : 0;
}

GlyphSet glyph_set_answered(int column) {
    return column == 2 ? GlyphSet::utf8 : column == 3 ? GlyphSet::line_drawing : GlyphSet::unknown;
}

void apply_glyph_set(GlyphSet glyphs, Capabilities& caps) {
    caps.utf8 = glyphs == GlyphSet::utf8;
    caps.line_drawing = glyphs == GlyphSet::line_drawing;
}

}  // namespace pc::terminal
