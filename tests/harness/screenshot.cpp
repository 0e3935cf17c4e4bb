#include "screenshot.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "tmux_run.h"

namespace e2e {

namespace {

// One cell of the picture: VGA text is 9 x 16 pixels; the picture keeps
// about that shape, larger, for a glyph of an ordinary font size (DejaVu
// Sans Mono at 20 pixels is 12 wide and 23 high).
constexpr int cell_width = 12;
constexpr int cell_height = 24;
constexpr int margin = 12;
constexpr int font_size = 20;
constexpr int baseline = 19;  // from the top of the cell

constexpr const int (&vga)[16] = oracle::vga_rgb;
// ANSI colour n is PC colour ansi_to_pc[n]: the map only swaps red and blue,
// brown and cyan, so it is its own inverse.
constexpr const int (&ansi_to_pc)[16] = oracle::ansi_index;

int palette(int index) {
    if (index < 16) return vga[ansi_to_pc[index]];
    if (index < 232) {
        constexpr int level[6] = {0, 95, 135, 175, 215, 255};
        const int i = index - 16;
        return level[i / 36] << 16 | level[i / 6 % 6] << 8 | level[i % 6];
    }
    const int grey = 8 + 10 * (index - 232);
    return grey << 16 | grey << 8 | grey;
}

// A terminal's colour as RGB; with bold, the eight dark colours show bright,
// as the tool means them on an 8-colour terminal.
int rgb(int colour, int fallback, bool bold) {
    if (colour < 0) return fallback;
    if ((colour & truecolor_bit) != 0) return colour & 0xFFFFFF;
    return palette(bold && colour < 8 ? colour + 8 : colour);
}

std::string hex_colour(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(value));
    return text;
}

struct Colours {
    int fg;
    int bg;
};

Colours colours_of(const Style& s) {
    Colours c{rgb(s.fg, vga[7], s.bold), rgb(s.bg, vga[0], false)};
    if (s.reverse) std::swap(c.fg, c.bg);
    return c;
}

// The frame characters as lines out of the cell's middle: up, down, left,
// right, each 0 (none), 1 (single) or 2 (double).
struct Arms {
    char32_t glyph;
    int up, down, left, right;
};

constexpr Arms box_glyphs[] = {
    {U'─', 0, 0, 1, 1}, {U'│', 1, 1, 0, 0}, {U'┌', 0, 1, 0, 1}, {U'┐', 0, 1, 1, 0}, {U'└', 1, 0, 0, 1},
    {U'┘', 1, 0, 1, 0}, {U'├', 1, 1, 0, 1}, {U'┤', 1, 1, 1, 0}, {U'┬', 0, 1, 1, 1}, {U'┴', 1, 0, 1, 1},
    {U'┼', 1, 1, 1, 1}, {U'═', 0, 0, 2, 2}, {U'║', 2, 2, 0, 0}, {U'╒', 0, 1, 0, 2}, {U'╓', 0, 2, 0, 1},
    {U'╕', 0, 1, 2, 0}, {U'╖', 0, 2, 1, 0}, {U'╘', 1, 0, 0, 2}, {U'╙', 2, 0, 0, 1}, {U'╛', 1, 0, 2, 0},
    {U'╜', 2, 0, 1, 0}, {U'╞', 1, 1, 0, 2}, {U'╟', 2, 2, 0, 1}, {U'╡', 1, 1, 2, 0}, {U'╢', 2, 2, 1, 0},
    {U'╤', 0, 1, 2, 2}, {U'╥', 0, 2, 1, 1}, {U'╧', 1, 0, 2, 2}, {U'╨', 2, 0, 1, 1}, {U'╪', 1, 1, 2, 2},
    {U'╫', 2, 2, 1, 1},
    // Corners and crossings double both ways are left to the font.
};

const Arms* arms_of(char32_t glyph) {
    for (const Arms& arms : box_glyphs) {
        if (arms.glyph == glyph) return &arms;
    }
    return nullptr;
}

// The pixels a frame line spans across itself, from `start` in a cell of
// `size`: a single line is 2 pixels in the middle, a double one two such
// lines with 4 pixels between.
struct Span {
    int first, last;
};

Span single_line(int start, int size) { return {start + size / 2 - 1, start + size / 2}; }
Span outer_line(int start, int size) { return {start + size / 2 - 4, start + size / 2 - 3}; }
Span inner_line(int start, int size) { return {start + size / 2 + 2, start + size / 2 + 3}; }

// Where a line along the cell ends: at the cell's edge where an arm goes on
// into the next cell, else at the far side of the lines it meets across, so
// that corners and tees close.
Span along(int start, int size, int crossing_weight, bool to_start, bool to_end) {
    const Span met = crossing_weight == 2 ? Span{outer_line(start, size).first, inner_line(start, size).last}
                                          : single_line(start, size);
    return {to_start ? start : met.first, to_end ? start + size - 1 : met.last};
}

std::string rectangle(const std::string& colour, int x0, int y0, int x1, int y1) {
    return "fill " + colour + " rectangle " + std::to_string(x0) + "," + std::to_string(y0) + " " +
           std::to_string(x1) + "," + std::to_string(y1) + "\n";
}

// A frame character in the cell at (x, y) as filled rectangles: whole
// pixels, so that lines join across cells whatever the font.
std::string box_lines(const Arms& a, int x, int y, const std::string& colour) {
    const int vertical = a.up > a.down ? a.up : a.down;
    const int horizontal = a.left > a.right ? a.left : a.right;
    std::string out;
    if (vertical != 0) {
        const Span rows = along(y, cell_height, horizontal, a.up != 0, a.down != 0);
        const Span lines[2] = {vertical == 2 ? outer_line(x, cell_width) : single_line(x, cell_width),
                               inner_line(x, cell_width)};
        for (int i = 0; i < vertical; ++i) out += rectangle(colour, lines[i].first, rows.first, lines[i].last, rows.last);
    }
    if (horizontal != 0) {
        const Span columns = along(x, cell_width, vertical, a.left != 0, a.right != 0);
        const Span lines[2] = {horizontal == 2 ? outer_line(y, cell_height) : single_line(y, cell_height),
                               inner_line(y, cell_height)};
        for (int i = 0; i < horizontal; ++i) {
            out += rectangle(colour, columns.first, lines[i].first, columns.last, lines[i].last);
        }
    }
    return out;
}

// A glyph as an MVG string: quoted, the quote and the backslash escaped.
std::string mvg_text(char32_t c) {
    if (c == U'\'' || c == U'\\') return std::string("'\\") + static_cast<char>(c) + "'";
    return "'" + utf8(c) + "'";
}

}  // namespace

std::string capture_start_screen() {
    TempDir dir;
    const std::string make = shell_quote(sample_maker_path()) + " " + shell_quote(dir.file("vok.exe"));
    if (std::system(make.c_str()) != 0) throw std::runtime_error("cannot make the sample target");
    RunOptions options;
    options.colorterm = "truecolor";
    TmuxRun run(dir.path(), options);
    const expected::Screen want = expected::editor_screen(expected::color_defaults, 0);
    run.wait_for([&](const Capture& c) { return differences(c, want, Mode::truecolor).empty(); });
    const std::string text = run.capture_text();
    run.keys({"Escape"});
    run.wait_exit();
    return text;
}

std::string render_mvg(const std::string& capture_text) {
    const Capture capture = parse_capture(capture_text);
    const int width = 2 * margin + expected::columns * cell_width;
    const int height = 2 * margin + expected::rows * cell_height;
    std::string backgrounds, lines, glyphs;
    for (int row = 0; row < expected::rows; ++row) {
        const int y = margin + row * cell_height;
        for (int column = 0; column < expected::columns;) {
            const int bg = colours_of(capture.cells[row][column].style).bg;
            int end = column + 1;
            while (end < expected::columns && colours_of(capture.cells[row][end].style).bg == bg) ++end;
            backgrounds += rectangle(hex_colour(bg), margin + column * cell_width, y, margin + end * cell_width - 1,
                                     y + cell_height - 1);
            column = end;
        }
        for (int column = 0; column < expected::columns; ++column) {
            const TermCell& cell = capture.cells[row][column];
            const char32_t glyph = shown_glyph(cell);
            const std::string fg = hex_colour(colours_of(cell.style).fg);
            const int x = margin + column * cell_width;
            if (cell.style.underline) {
                lines += rectangle(fg, x, y + cell_height - 3, x + cell_width - 1, y + cell_height - 2);
            }
            if (glyph == U' ' || glyph == 0) continue;
            if (const Arms* arms = arms_of(glyph)) {
                lines += box_lines(*arms, x, y, fg);
                continue;
            }
            glyphs += std::string("font-weight ") + (cell.style.bold ? "bold" : "normal") + " fill " + fg +
                      " text " + std::to_string(x + cell_width / 2) + "," + std::to_string(y + baseline) + " " +
                      mvg_text(glyph) + "\n";
        }
    }
    return "viewbox 0 0 " + std::to_string(width) + " " + std::to_string(height) + "\n" +
           rectangle(hex_colour(vga[0]), 0, 0, width - 1, height - 1) + backgrounds + lines +
           "font-family 'DejaVu Sans Mono'\nfont-size " + std::to_string(font_size) + "\ntext-anchor middle\n" + glyphs;
}

std::string capture_fingerprint(const std::string& capture_text) {
    std::uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a, 64 bits
    for (unsigned char c : capture_text) {
        hash ^= c;
        hash *= 0x100000001B3u;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace e2e
