#include "pc/terminal/encoder.h"

#include <cstring>

#include "pc/emulated/notice.h"
#include "pc/terminal/glyphs.h"
#include "pc/terminal/rendition.h"

namespace pc::terminal {

namespace {

namespace em = pc::emulated;
using em::image_row_of;
using em::screen_row_of;
using em::ScreenSize;

// Appends to the caller's buffer and never past its end. A frame that does
// not fit is worth nothing (half a frame leaves the terminal in an unknown
// state), so the encoders then hand back 0 bytes.
class Writer {
public:
    Writer(char* out, std::size_t capacity) : out_(out), capacity_(capacity) {}

    void put(char c) {
        if (size_ < capacity_) {
            out_[size_++] = c;
        } else {
            overflowed_ = true;
        }
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void put(const char* text, std::size_t count) {
        if (overflowed_ || count > capacity_ - size_) {
            overflowed_ = true;
            return;
        }
        std::memcpy(out_ + size_, text, count);
        size_ += count;
    }
    // The first `count` of four bytes: one store where there is room for all
    // four, as there is but at the very end of the buffer.
    void put_short(const char (&text)[4], std::size_t count) {
        if (!overflowed_ && capacity_ - size_ >= sizeof text) {
            std::memcpy(out_ + size_, text, sizeof text);
            size_ += count;
        } else {
            put(text, count);
        }
    }
    void put_number(unsigned value) {
        char digits[10];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) {
            put(digits[--count]);
        }
    }

    struct Mark {
        std::size_t size;
        bool overflowed;
    };
    Mark mark() const { return Mark{size_, overflowed_}; }
    void rewind(Mark m) {
        size_ = m.size;
        overflowed_ = m.overflowed;
    }

    const char* data() const { return out_; }
    std::size_t size() const { return size_; }
    std::size_t result() const { return overflowed_ ? 0 : size_; }
    bool overflowed() const { return overflowed_; }

private:
    char* out_;
    std::size_t capacity_;
    std::size_t size_ = 0;
    bool overflowed_ = false;
};

enum class Charset : std::uint8_t { ascii, line_drawing };

struct State {
    Look look;
    Charset charset;
    int attribute;  // the attribute of the cells being sent, or -1
    bool blank;     // whether those cells show as blanks
    // Each code's bytes where they need no character set (UTF-8, or plain
    // ASCII, which is UTF-8 too); null where the line-drawing set is used.
    const Utf8Glyph* glyphs;
};

const Utf8Glyph* glyph_table(const Capabilities& caps) {
    if (caps.utf8) return cp437_utf8.data();
    return caps.line_drawing ? nullptr : cp437_ascii.data();
}

void put_look(Writer& w, State& state, const Look& to, ColorMode mode) {
    if (state.look == to) {
        return;
    }
    char text[max_rendition_bytes];
    w.put(text, rendition_change(state.look, to, mode, text));
    state.look = to;
}

// Cells of `attribute` from here on: the rendition says how they show.
void enter_attribute(Writer& w, State& state, std::uint8_t attribute, Moment moment, ColorMode mode) {
    const CellLook cell = cell_look(attribute, moment, mode);
    put_look(w, state, cell.look, mode);
    state.attribute = attribute;
    state.blank = cell.blank;
}

// Characters the line-drawing set leaves alone (it redefines 0x5F..0x7E;
// the Linux console and tmux also take + , - . 0 for arrows and a block), so
// they need no switch back to ASCII.
bool same_in_both_sets(char byte) {
    switch (byte) {
        case '+':
        case ',':
        case '-':
        case '.':
        case '0':
            return false;
        default:
            return byte >= 0x20 && byte < 0x5F;
    }
}

// In the line-drawing set where the glyph is in it, else in ASCII.
void put_narrow_glyph(Writer& w, State& state, std::uint8_t code) {
    const NarrowGlyph glyph = cp437_to_narrow(code);
    const Charset needed = glyph.line_drawing ? Charset::line_drawing : Charset::ascii;
    if (needed != state.charset && !(needed == Charset::ascii && same_in_both_sets(glyph.byte))) {
        w.put(needed == Charset::line_drawing ? "\x1b(0" : "\x1b(B");
        state.charset = needed;
    }
    w.put(glyph.byte);
}

void put_glyph(Writer& w, State& state, std::uint8_t code) {
    if (state.glyphs == nullptr) {
        put_narrow_glyph(w, state, code);
        return;
    }
    const Utf8Glyph& glyph = state.glyphs[code];
    w.put_short(glyph.bytes, glyph.length);
}

// CUP with the parameters that equal their default of 1 left out where
// that is safe (at the end).
void put_move(Writer& w, int row, int column) {
    w.put("\x1b[");
    if (row != 0 || column != 0) {
        w.put_number(static_cast<unsigned>(row + 1));
    }
    if (column != 0) {
        w.put(';');
        w.put_number(static_cast<unsigned>(column + 1));
    }
    w.put('H');
}

// Blanks the whole screen in the default colours, yet not as one erase from
// the top left: tmux and PuTTY push a whole-screen erase into the scrollback
// (scroll-on-clear, "push erased text"), where the user's own lines would
// then be lost among the tool's frames. The cursor ends at the top left.
void put_clear(Writer& w) {
    w.put("\x1b[m\x1b(B\x1b[2H\x1b[J\x1b[H\x1b[K");
}

// What the terminal had before the tool: default colours and character set,
// the cursor shown.
void put_defaults(Writer& w) {
    w.put("\x1b[m\x1b(B\x1b[?25h");
}

// Where the image stands on a terminal of a given size.
struct Layout {
    int terminal_row[em::rows];  // per image row, -1 where it is not shown
    int columns;                 // image columns shown, from the left
    // The terminal's own bottom-right cell, as image row and column, or -1:
    // a terminal that wraps at once, instead of waiting for the next
    // character, would scroll after it.
    int corner_row;
    int corner_column;
    // Where a cursor that cannot be hidden waits: the last cell shown.
    int park_row;
    int park_column;
};

Layout layout_for(ScreenSize size) {
    Layout l{};
    int last_shown = -1;
    for (int row = 0; row < em::rows; ++row) {
        l.terminal_row[row] = screen_row_of(row, size.rows);
        if (l.terminal_row[row] >= 0) {
            last_shown = l.terminal_row[row];
        }
    }
    l.columns = size.columns < em::columns ? (size.columns > 0 ? size.columns : 0) : em::columns;
    const int bottom = image_row_of(size.rows - 1, size.rows);
    const bool corner = bottom >= 0 && size.columns >= 1 && size.columns <= em::columns;
    l.corner_row = corner ? bottom : -1;
    l.corner_column = corner ? size.columns - 1 : -1;
    l.park_row = last_shown;
    l.park_column = l.columns - 1;
    return l;
}

// `count` cells of a row, none of them the terminal's corner.
void put_plain_cells(Writer& w, State& state, const std::uint8_t* cell, int count, Moment moment,
                     const Capabilities& caps) {
    if (count <= 0) return;
    const ColorMode mode = caps.colors;
    for (const std::uint8_t* const end = cell + count * 2; cell != end; cell += 2) {
        // Runs of one attribute are the rule: its look is worked out once.
        if (cell[1] != state.attribute) enter_attribute(w, state, cell[1], moment, mode);
        put_glyph(w, state, state.blank ? 0x20 : cell[0]);
    }
}

// Cells `first` to `end` (exclusive) of an image row, one after the other.
void put_cells(Writer& w, State& state, const Frame& frame, int row, int first, int end, int corner_column,
               Moment moment, const Capabilities& caps) {
    const std::uint8_t* cells = frame.cells + row * em::columns * 2;
    if (corner_column < first || corner_column >= end) {
        put_plain_cells(w, state, cells + first * 2, end - first, moment, caps);
        return;
    }
    put_plain_cells(w, state, cells + first * 2, corner_column - first, moment, caps);
    const std::uint8_t* cell = cells + corner_column * 2;
    if (cell[1] != state.attribute) enter_attribute(w, state, cell[1], moment, caps.colors);
    w.put("\x1b[?7l");
    put_glyph(w, state, state.blank ? 0x20 : cell[0]);
    w.put("\x1b[?7h");
    put_plain_cells(w, state, cell + 2, end - corner_column - 1, moment, caps);
}

bool cell_changed(const std::uint8_t* was, const std::uint8_t* is, int column) {
    return was[column * 2] != is[column * 2] || was[column * 2 + 1] != is[column * 2 + 1];
}

// The first changed cell from `column` on, or `limit`.
int next_changed(const std::uint8_t* was, const std::uint8_t* is, int column, int limit) {
    while (column < limit && !cell_changed(was, is, column)) ++column;
    return column;
}

// The first unchanged cell from `column` on, or `limit`.
int next_unchanged(const std::uint8_t* was, const std::uint8_t* is, int column, int limit) {
    while (column < limit && cell_changed(was, is, column)) ++column;
    return column;
}

bool cursor_shown(const Frame& frame, const Layout& layout) {
    return frame.cursor_row < em::rows && frame.cursor_column < layout.columns &&
           layout.terminal_row[frame.cursor_row] >= 0;
}

// A cursor move costs at most this many bytes (ESC [ 2 5 ; 8 0 H); a gap of
// as many cells never costs less to send again.
constexpr int longest_move = 8;

void put_changed_row(Writer& w, State& state, const Frame& shown, const Frame& next, int row, const Layout& layout,
                     Moment moment, const Capabilities& caps) {
    const int row_bytes = em::columns * 2;
    if (std::memcmp(shown.cells + row * row_bytes, next.cells + row * row_bytes, row_bytes) == 0) {
        return;
    }
    const int at = layout.terminal_row[row];
    const int corner = row == layout.corner_row ? layout.corner_column : -1;
    const std::uint8_t* was = shown.cells + row * row_bytes;
    const std::uint8_t* is = next.cells + row * row_bytes;
    int run_end = -1;  // where the last run on this row ended; the cursor is there
    for (int column = next_changed(was, is, 0, layout.columns); column < layout.columns;
         column = next_changed(was, is, column, layout.columns)) {
        const int end = next_unchanged(was, is, column + 1, layout.columns);
        // Either move, or send the unchanged gap again; each tried up to and
        // including the run's first cell, so that its SGR is counted too.
        const Writer::Mark before = w.mark();
        const State state_before = state;
        put_move(w, at, column);
        put_cells(w, state, next, row, column, column + 1, corner, moment, caps);
        if (run_end >= 0 && column - run_end < longest_move) {
            const std::size_t moving = w.size() - before.size;
            const bool move_fits = !w.overflowed();
            w.rewind(before);
            state = state_before;
            put_cells(w, state, next, row, run_end, column + 1, corner, moment, caps);
            // Near the buffer's end, whichever fits.
            const bool gap_fits = !w.overflowed();
            if (gap_fits == move_fits ? w.size() - before.size >= moving : move_fits) {
                w.rewind(before);
                state = state_before;
                put_move(w, at, column);
                put_cells(w, state, next, row, column, column + 1, corner, moment, caps);
            }
        }
        put_cells(w, state, next, row, column + 1, end, corner, moment, caps);
        run_end = end;
        column = end;
    }
}

// What the terminal shows once it is cleared in its default colours, as the
// last image sees it: the changes from it are all that needs sending.
constexpr Frame cleared = [] {
    Frame frame{};
    for (int i = 0; i < em::video_bytes; i += 2) {
        frame.cells[i] = ' ';
        frame.cells[i + 1] = 0x07;
    }
    frame.known = true;
    return frame;
}();

}  // namespace

std::size_t encode_frame(const Frame& shown, const Frame& next, ScreenSize size, Moment moment,
                         const Capabilities& caps, char* out, std::size_t capacity) {
    Writer w(out, capacity);
    State state{terminal_default, Charset::ascii, -1, false, glyph_table(caps)};
    const Layout layout = layout_for(size);
    const bool repaint = !shown.known || moment == Moment::last;
    const Writer::Mark empty = w.mark();

    if (repaint) {
        // Whatever the terminal had set is gone; the clear blanks what lies
        // beyond the image in the default colours.
        put_clear(w);
    }
    if (moment == Moment::last) {
        for (int row = 0; row < em::rows; ++row) {
            if (layout.terminal_row[row] >= 0) {
                put_changed_row(w, state, cleared, next, row, layout, moment, caps);
            }
        }
    } else if (repaint) {
        for (int row = 0; row < em::rows; ++row) {
            if (layout.terminal_row[row] < 0) {
                continue;
            }
            // After the right margin the terminal waits to wrap: each row is placed.
            put_move(w, layout.terminal_row[row], 0);
            const int corner = row == layout.corner_row ? layout.corner_column : -1;
            put_cells(w, state, next, row, 0, layout.columns, corner, moment, caps);
        }
    } else {
        for (int row = 0; row < em::rows; ++row) {
            if (layout.terminal_row[row] >= 0) {
                put_changed_row(w, state, shown, next, row, layout, moment, caps);
            }
        }
    }
    const bool cells_written = w.size() != empty.size;

    // Each frame ends where the next (or the finish) expects to start.
    if (!(state.look == terminal_default)) {
        w.put("\x1b[m");
    }
    if (state.charset != Charset::ascii) {
        w.put("\x1b(B");
    }

    const bool was_visible = !repaint && cursor_shown(shown, layout);
    const bool was_hidden = !repaint && !cursor_shown(shown, layout);
    const bool moved = shown.cursor_row != next.cursor_row || shown.cursor_column != next.cursor_column;
    if (cursor_shown(next, layout)) {
        if (repaint || cells_written || moved || !was_visible) {
            put_move(w, layout.terminal_row[next.cursor_row], next.cursor_column);
        }
        if (caps.hide_cursor && !was_visible) {
            w.put("\x1b[?25h");
        }
    } else if (caps.hide_cursor) {
        if (!was_hidden) {
            w.put("\x1b[?25l");
        }
    } else if ((repaint || cells_written || !was_hidden) && layout.park_row >= 0 && layout.park_column >= 0) {
        // It cannot be hidden: out of the way, at the bottom right.
        put_move(w, layout.park_row, layout.park_column);
    }
    return w.result();
}

std::size_t encode_start(ScreenSize size, char* out, std::size_t capacity) {
    Writer w(out, capacity);
    // Enough to scroll the tallest screen away; the clear of the first
    // image takes whatever a taller one keeps.
    constexpr int most_lines = 1024;
    const int rows = size.rows > 0 ? (size.rows < most_lines ? size.rows : most_lines) : em::rows;
    w.put("\x1b[m\x1b(B");
    put_move(w, rows - 1, 0);
    for (int line = 0; line < rows; ++line) {
        w.put('\n');
    }
    return w.result();
}

std::size_t encode_small_notice(ScreenSize size, const Capabilities& caps, const char* last_line, char* out,
                                std::size_t capacity) {
    Writer w(out, capacity);
    put_clear(w);
    emulated::Notice notice;
    // Writing the bottom-right cell would scroll the terminal.
    emulated::build_notice(size, {"terminal", last_line}, true, notice);
    for (int line = 0; line < notice.line_count; ++line) {
        put_move(w, line, 0);
        w.put(notice.text + notice.lines[line].start, notice.lines[line].length);
    }
    if (caps.hide_cursor) {
        w.put("\x1b[?25l");
    } else if (size.rows > 0 && size.columns > 0) {
        put_move(w, size.rows - 1, size.columns - 1);
    }
    return w.result();
}

std::size_t encode_finish(char* out, std::size_t capacity) {
    Writer w(out, capacity);
    put_defaults(w);
    return w.result();
}

std::size_t encode_suspend(int rows, char* out, std::size_t capacity) {
    Writer w(out, capacity);
    put_defaults(w);
    put_move(w, rows > 0 ? rows - 1 : 0, 0);
    w.put("\x1b[K");
    return w.result();
}

}  // namespace pc::terminal
