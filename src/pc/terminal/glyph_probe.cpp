#include "pc/terminal/glyph_probe.h"

#include <cstdio>

namespace pc::terminal {

namespace {

std::size_t put_row(const char* format, int row, char* out, std::size_t capacity) {
    const int n = std::snprintf(out, capacity, format, row + 1);
    return n > 0 && static_cast<std::size_t>(n) < capacity ? static_cast<std::size_t>(n) : 0;
}

bool is_digit(std::uint8_t byte) {
    return byte >= '0' && byte <= '9';
}

// A number of up to four digits from `at`; -1 where there is none.
int number_at(const std::uint8_t* bytes, std::size_t length, std::size_t& at) {
    int value = 0;
    std::size_t digits = 0;
    for (; at < length && is_digit(bytes[at]); ++at) {
        if (++digits > 4) return -1;
        value = value * 10 + (bytes[at] - '0');
    }
    return digits == 0 ? -1 : value;
}

}  // namespace

std::size_t encode_glyph_probe(int row, char* out, std::size_t capacity) {
    // e with acute accent: both bytes printable in any single-byte set (no
    // C1 control), so a terminal that takes bytes as characters shows two.
    return put_row("\x1b[%dH\xc3\xa9\x1b[6n", row, out, capacity);
}

std::size_t encode_glyph_probe_erase(int row, char* out, std::size_t capacity) {
    return put_row("\x1b[%dH\x1b[K", row, out, capacity);
}

GlyphProbeAnswer find_glyph_probe_answer(const std::uint8_t* bytes, std::size_t length) {
    for (std::size_t start = 0; start + 1 < length; ++start) {
        if (bytes[start] != 0x1b || bytes[start + 1] != '[') continue;
        std::size_t at = start + 2;
        const int row = number_at(bytes, length, at);
        if (row < 2 || at >= length || bytes[at] != ';') continue;
        ++at;
        const int column = number_at(bytes, length, at);
        if (column < 0 || at >= length || bytes[at] != 'R') continue;
        // The character stood in the first column.
        const GlyphSet glyphs = column == 2 ? GlyphSet::utf8 : column == 3 ? GlyphSet::line_drawing : GlyphSet::unknown;
        return GlyphProbeAnswer{true, start, at + 1 - start, glyphs};
    }
    return GlyphProbeAnswer{false, 0, 0, GlyphSet::unknown};
}

void apply_glyph_set(GlyphSet glyphs, Capabilities& caps) {
    caps.utf8 = glyphs == GlyphSet::utf8;
    caps.line_drawing = glyphs == GlyphSet::line_drawing;
}

}  // namespace pc::terminal
