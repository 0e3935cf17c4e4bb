// A model of an xterm-like terminal: enough of ECMA-48 and the DEC modes to
// follow what the tool writes (and what tmux's capture of a pane holds), so
// that a suite knows what the screen shows: glyphs, colours by palette index
// or 24-bit, renditions, the line-drawing set, the cursor, the scrollback.
// Anything it does not know is noted, never guessed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "expected_screen.h"
#include "palette.h"

namespace oracle {

struct Cell {
    char32_t ch = U' ';
    bool line_drawing = false;  // printed while the DEC line-drawing set was in use
    Style style;
    bool operator==(const Cell&) const = default;
    // What the cell shows: a line-drawing letter as its glyph.
    char32_t glyph() const { return line_drawing ? line_drawing_glyph(ch) : ch; }
};

struct Grid {
    int rows;
    int columns;
    std::vector<Cell> cells;  // row by row
    int cursor_row = 0;
    int cursor_column = 0;
    bool cursor_visible = true;

    explicit Grid(int rows_ = expected::rows, int columns_ = expected::columns)
        : rows(rows_), columns(columns_), cells(static_cast<std::size_t>(rows_ * columns_)) {}
    Cell& at(int row, int column) { return cells[static_cast<std::size_t>(row * columns + column)]; }
    const Cell& at(int row, int column) const { return cells[static_cast<std::size_t>(row * columns + column)]; }
    bool operator==(const Grid&) const = default;
    std::string text_row(int row) const;  // the glyphs of a row, as UTF-8
};

// Where the image stands on a terminal `terminal_rows` high: exactly 24
// rows leave out image row 16 (blank on the editor screen), so that terminal
// rows 16 to 23 show image rows 17 to 24; otherwise terminal row r shows
// image row r, as far as both reach.
inline constexpr int short_rows = 24;
inline constexpr int left_out_row = 16;
// The image row a terminal row shows, or -1.
int image_row_shown(int terminal_row, int terminal_rows);
// The terminal row that shows an image row, or -1.
int terminal_row_showing(int image_row, int terminal_rows);

// The image as a UTF-8 terminal of `mode` shows it, the cursor hidden where
// the image has it off the screen.
Grid grid_of(const expected::Screen& screen, Mode mode = Mode::xterm256);

// The same glyphs and styles, and the same cursor where it is visible.
bool shows(const Grid& model, const Grid& want);

class Terminal;

// How the image is meant to be shown.
struct Presentation {
    Mode mode = Mode::xterm256;
    bool utf8 = true;             // else a narrow locale: ASCII and the line-drawing set
    bool can_hide_cursor = true;  // else it waits on the last cell shown
    bool last_image = false;      // attribute 7 in the terminal's own colours
    bool line_drawing = true;     // without UTF-8; else ASCII alone, frames as + - | =
};

// What the terminal does not show of `image` as it must: each cell where the
// terminal's size puts it (blanks in the default colours beyond), the
// cursor; and whether it has scrolled, lost track, or been left in another
// rendition or character set. "" where it shows it exactly.
std::string shown_differences(const Terminal& t, const expected::Screen& image, const Presentation& p, int limit = 8);

class Terminal {
public:
    explicit Terminal(int rows = expected::rows, int columns = expected::columns);

    // LF also returns the carriage, as with the tty's onlcr, and as the
    // lines of a pane's capture are meant.
    void set_newline_returns(bool on) { newline_returns_ = on; }

    void feed(const char* data, std::size_t size);
    void feed(const std::string& bytes) { feed(bytes.data(), bytes.size()); }

    const Grid& grid() const { return grid_; }
    const Style& style() const { return style_; }
    bool wrap_pending() const { return wrap_pending_; }
    bool line_drawing() const { return charset_[shifted_ ? 1 : 0]; }
    bool alternate_screen() const { return alternate_; }
    // A DEC private mode (CSI ? n h / l) as last set; `otherwise` if never.
    bool private_mode(int mode, bool otherwise = false) const;
    // The rows scrolled off the top, oldest first.
    const std::vector<std::vector<Cell>>& scrollback() const { return scrollback_; }
    // The first sequence the model does not know, empty while there is none:
    // what it shows means nothing once it has lost track.
    const std::string& unsupported() const { return unsupported_; }

private:
    void byte(unsigned char b);
    void print(char32_t ch);
    void control(unsigned char b);
    void escape(unsigned char b);
    void dispatch_csi(char final_byte);
    void sgr();
    void erase(int from_row, int from_column, int to_row, int to_column);
    void line_feed();
    void note_unsupported(const std::string& what);

    enum class State : std::uint8_t { ground, escape, charset, csi };
    Grid grid_;
    Grid saved_main_;  // the normal screen while the alternate one is shown
    Style style_;
    bool wrap_pending_ = false;
    bool newline_returns_ = false;
    bool charset_[2] = {false, true};  // G0 ASCII, G1 line drawing: true where line drawing
    bool shifted_ = false;             // SO: G1 in use
    int designating_ = 0;              // the set an ESC ( or ESC ) names
    bool alternate_ = false;
    std::map<int, bool> private_modes_;
    State state_ = State::ground;
    std::string sequence_;  // the parameter and intermediate bytes of a CSI
    char32_t utf8_code_ = 0;
    int utf8_left_ = 0;
    std::vector<std::vector<Cell>> scrollback_;
    std::string unsupported_;
};

}  // namespace oracle
