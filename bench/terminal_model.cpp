/*
 * Follows the bytes a program writes to its terminal and keeps the screen they would produce, so
 * that it can be compared with an expected one. Bytes enter through feed and go one at a time
 * through a state machine, which prints characters, obeys controls, or collects a CSI sequence and
 * acts on it when its final byte arrives. Printing, erasing and scrolling share one grid, one
 * cursor and one current rendition. Input the model does not know is recorded, not thrown, so
 * check unsupported() before trusting a comparison. The expected side is built by grid_of and
 * compared by shows.
 */
#include "terminal_model.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace bench {

namespace {

// The terminal contract's xterm colours for the PC's sixteen.
constexpr int xterm_index[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

// Code 0x00 becomes a blank, so an empty cell equals one the program painted with a space.
// Printable ASCII keeps its value, 0x41 giving 'A'; a code with no entry, such as 0x7F, gives
// U+FFFD.
char32_t unicode_of(std::uint8_t code) {
    switch (code) {
    case 0x00: return U' ';
    case 0xB3: return U'│';
    case 0xCD: return U'═';
    case 0xD5: return U'╒';
    case 0xB8: return U'╕';
    case 0xD4: return U'╘';
    case 0xBE: return U'╛';
    case 0xB5: return U'╡';
    case 0xC6: return U'╞';
    default: return code >= 0x20 && code < 0x7F ? code : U'\uFFFD';
    }
}

// The VT100 line-drawing set, for the letters a tool might use.
char32_t line_drawing(char32_t ch) {
    switch (ch) {
    case 'j': return U'┘';
    case 'k': return U'┐';
    case 'l': return U'┌';
    case 'm': return U'└';
    case 'n': return U'┼';
    case 'q': return U'─';
    case 't': return U'├';
    case 'u': return U'┤';
    case 'v': return U'┴';
    case 'w': return U'┬';
    case 'x': return U'│';
    default: return ch;
    }
}

// Splits at semicolons and always returns at least one entry, so callers may read p[0] unchecked.
// "5;;7" gives {5, -1, 7} and an empty text gives {-1}.
std::vector<int> parameters(const std::string& text) {
    std::vector<int> out;
    int value = -1;  // -1: left out, the default
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
        } else if (c == ';') {
            out.push_back(value);
            value = -1;
        }
    }
    out.push_back(value);
    return out;
}

// An explicit 0 counts as left out, so with a fallback of 1 both "CSI A" and "CSI 0 A" move by one
// row.
int parameter(const std::vector<int>& p, std::size_t i, int fallback) {
    return i < p.size() && p[i] > 0 ? p[i] : fallback;
}

}  // namespace

Grid grid_of(const expected::Screen& screen) {
    Grid grid;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const expected::Cell& e = screen.cells[r][c];
            Cell& cell = grid.cells[r][c];
            cell.ch = unicode_of(e.character);
            // The low four bits choose the foreground, the next three the background and the top
            // bit blinking. Attribute 0x1E gives foreground 14, index 227, on background 1, index
            // 19.
            cell.look.fg = xterm_index[e.attribute & 0x0F];
            cell.look.bg = xterm_index[(e.attribute >> 4) & 0x07];
            cell.look.blink = (e.attribute & 0x80) != 0;
        }
    }
    // A cursor position outside the screen means a hidden cursor. It is then parked at 0, 0, a
    // place shows does not compare.
    const bool on_screen = screen.cursor_row < rows && screen.cursor_column < columns;
    grid.cursor_visible = on_screen;
    grid.cursor_row = on_screen ? screen.cursor_row : 0;
    grid.cursor_column = on_screen ? screen.cursor_column : 0;
    return grid;
}

// The parser's state lives in the object, so a read may end in the middle of a sequence or a UTF-8
// character and the next call carries on from there.
void TerminalModel::feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) byte(static_cast<unsigned char>(data[i]));
}

bool shows(const Grid& model, const Grid& want) {
    if (model.cursor_visible != want.cursor_visible) return false;
    if (want.cursor_visible &&
        (model.cursor_row != want.cursor_row || model.cursor_column != want.cursor_column)) {
        return false;
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (!(model.cells[r][c] == want.cells[r][c])) return false;
        }
    }
    return true;
}

void TerminalModel::note_unsupported(const std::string& what) {
    if (unsupported_.empty()) unsupported_ = what;
}

void TerminalModel::byte(unsigned char b) {
    switch (state_) {
    case State::ground:
        if (utf8_left_ > 0) {
            if ((b & 0xC0) == 0x80) {
                // Each continuation byte adds six bits. E2 94 80 starts with 0x02, becomes 0x94,
                // then 0x2500, and is printed once no bytes are left to come.
                utf8_code_ = (utf8_code_ << 6) | (b & 0x3F);
                if (--utf8_left_ == 0) print(utf8_code_);
                return;
            }
            // The byte that broke the character is not dropped: it falls through and is read
            // afresh, so an ESC here still starts its sequence.
            utf8_left_ = 0;
            note_unsupported("broken UTF-8");
        }
        if (b == 0x1B) {
            state_ = State::escape;
        } else if (b < 0x20 || b == 0x7F) {
            control(b);
        } else if (b < 0x80) {
            print(b);
        } else if ((b & 0xE0) == 0xC0) {
            utf8_code_ = b & 0x1F;
            utf8_left_ = 1;
        } else if ((b & 0xF0) == 0xE0) {
            utf8_code_ = b & 0x0F;
            utf8_left_ = 2;
        } else if ((b & 0xF8) == 0xF0) {
            utf8_code_ = b & 0x07;
            utf8_left_ = 3;
        } else {
            note_unsupported("broken UTF-8");
        }
        return;
    case State::escape:
        if (b == '[') {
            state_ = State::csi;
            // The last sequence's text stays after its dispatch, so it has to be cleared before a
            // new one is collected.
            sequence_.clear();
        } else if (b == '(') {
            state_ = State::charset;
        } else {
            state_ = State::ground;
            note_unsupported(std::string("ESC ") + static_cast<char>(b));
        }
        return;
    case State::charset:
        state_ = State::ground;
        if (b == '0') {
            line_drawing_ = true;
        } else if (b == 'B') {
            line_drawing_ = false;
        } else {
            note_unsupported(std::string("ESC ( ") + static_cast<char>(b));
        }
        return;
    case State::csi:
        if (b >= 0x40 && b <= 0x7E) {
            state_ = State::ground;
            dispatch_csi(static_cast<char>(b));
        } else if (b >= 0x20 && b <= 0x3F) {
            sequence_ += static_cast<char>(b);
        } else {
            state_ = State::ground;
            note_unsupported("control byte inside CSI");
        }
        return;
    }
}

void TerminalModel::print(char32_t ch) {
    // Filling the last column leaves the cursor there with a wrap pending, and only the next
    // character moves on to the following row. A character in the bottom right corner therefore
    // does not scroll the screen by itself.
    if (wrap_pending_ && autowrap_) {
        grid_.cursor_column = 0;
        line_feed();
    }
    wrap_pending_ = false;
    grid_.cells[grid_.cursor_row][grid_.cursor_column] = Cell{line_drawing_ ? line_drawing(ch) : ch, look_};
    if (grid_.cursor_column == columns - 1) {
        wrap_pending_ = autowrap_;
    } else {
        ++grid_.cursor_column;
    }
}

// Moves down in the same column; a program that wants the start of the next row must send a
// carriage return too.
void TerminalModel::line_feed() {
    if (grid_.cursor_row < rows - 1) {
        ++grid_.cursor_row;
        return;
    }
    // A scroll: wrong for a full-screen tool, but the model shows what happens.
    for (int r = 0; r + 1 < rows; ++r) std::copy(std::begin(grid_.cells[r + 1]), std::end(grid_.cells[r + 1]), grid_.cells[r]);
    for (Cell& cell : grid_.cells[rows - 1]) cell = Cell{U' ', Rendition{-1, look_.bg}};
}

void TerminalModel::control(unsigned char b) {
    switch (b) {
    case '\r':
        grid_.cursor_column = 0;
        wrap_pending_ = false;
        return;
    case '\n':
        line_feed();
        wrap_pending_ = false;
        return;
    case '\b':
        if (grid_.cursor_column > 0) --grid_.cursor_column;
        wrap_pending_ = false;
        return;
    case 0x07:
    case 0x00:
        return;
    default:
        note_unsupported("control byte " + std::to_string(b));
    }
}

// Erased cells take the current background, as xterm's do (bce).
void TerminalModel::erase(int from_row, int from_column, int to_row, int to_column) {
    // Both ends are included, in reading order: from 3, 70 to 5, 9 clears columns 70 to 79 of row
    // 3, all of row 4 and columns 0 to 9 of row 5.
    for (int r = from_row; r <= to_row; ++r) {
        const int first = r == from_row ? from_column : 0;
        const int last = r == to_row ? to_column : columns - 1;
        for (int c = first; c <= last; ++c) grid_.cells[r][c] = Cell{U' ', Rendition{-1, look_.bg}};
    }
}

void TerminalModel::dispatch_csi(char final_byte) {
    const bool is_private = !sequence_.empty() && sequence_[0] == '?';
    const std::vector<int> p = parameters(is_private ? sequence_.substr(1) : sequence_);
    const std::string whole = "CSI " + sequence_ + final_byte;
    // References, so the moves below change the grid's cursor directly.
    int& row = grid_.cursor_row;
    int& column = grid_.cursor_column;
    if (is_private) {
        if (final_byte != 'h' && final_byte != 'l') {
            note_unsupported(whole);
            return;
        }
        const bool set = final_byte == 'h';
        // One sequence may carry several modes: "?7;25l" turns off both wrapping and the cursor.
        for (const int mode : p) {
            if (mode == 7) {
                autowrap_ = set;
                if (!set) wrap_pending_ = false;
            } else if (mode == 25) {
                grid_.cursor_visible = set;
            } else {
                note_unsupported(whole);
            }
        }
        return;
    }
    const auto clamp = [](int v, int high) { return std::max(0, std::min(v, high)); };
    switch (final_byte) {
    case 'H':
    case 'f':
        // Positions are sent from 1 and kept from 0: "CSI 5;10H" goes to row 4, column 9, and row
        // 999 stops at 24.
        row = clamp(parameter(p, 0, 1) - 1, rows - 1);
        column = clamp(parameter(p, 1, 1) - 1, columns - 1);
        break;
    case 'A': row = clamp(row - parameter(p, 0, 1), rows - 1); break;
    case 'B': row = clamp(row + parameter(p, 0, 1), rows - 1); break;
    case 'C': column = clamp(column + parameter(p, 0, 1), columns - 1); break;
    case 'D': column = clamp(column - parameter(p, 0, 1), columns - 1); break;
    case 'G': column = clamp(parameter(p, 0, 1) - 1, columns - 1); break;
    case 'd': row = clamp(parameter(p, 0, 1) - 1, rows - 1); break;
    case 'J':
        switch (p[0] < 0 ? 0 : p[0]) {
        case 0: erase(row, column, rows - 1, columns - 1); break;
        case 1: erase(0, 0, row, column); break;
        case 2:
        case 3: erase(0, 0, rows - 1, columns - 1); break;
        default: note_unsupported(whole);
        }
        return;  // the cursor stays, and so does a pending wrap
    case 'K':
        switch (p[0] < 0 ? 0 : p[0]) {
        case 0: erase(row, column, row, columns - 1); break;
        case 1: erase(row, 0, row, column); break;
        case 2: erase(row, 0, row, columns - 1); break;
        default: note_unsupported(whole);
        }
        return;
    case 'm':
        // A change of colour must leave a pending wrap alone, or the next character would
        // overwrite the last column.
        sgr();
        return;
    default:
        note_unsupported(whole);
        return;
    }
    // Reached only by the cursor moves, which cancel a pending wrap even when the cursor ends up
    // where it was.
    wrap_pending_ = false;
}

void TerminalModel::sgr() {
    const std::vector<int> p = parameters(sequence_);
    for (std::size_t i = 0; i < p.size(); ++i) {
        // A parameter left out means 0, so a bare "CSI m" resets everything.
        const int v = p[i] < 0 ? 0 : p[i];
        if (v == 0) {
            look_ = Rendition{};
        } else if (v == 1) {
            look_.bold = true;
        } else if (v == 4) {
            look_.underline = true;
        } else if (v == 5) {
            look_.blink = true;
        } else if (v == 7) {
            look_.reverse = true;
        } else if (v == 22) {
            look_.bold = false;
        } else if (v == 24) {
            look_.underline = false;
        } else if (v == 25) {
            look_.blink = false;
        } else if (v == 27) {
            look_.reverse = false;
        } else if (v >= 30 && v <= 37) {
            // Colours are compared by index, not by shade: 31 stores 1, which does not equal the
            // 124 that grid_of uses for a red.
            look_.fg = v - 30;
        } else if (v == 39) {
            look_.fg = -1;
        } else if (v >= 40 && v <= 47) {
            look_.bg = v - 40;
        } else if (v == 49) {
            look_.bg = -1;
        } else if (v >= 90 && v <= 97) {
            look_.fg = v - 90 + 8;
        } else if (v >= 100 && v <= 107) {
            look_.bg = v - 100 + 8;
        } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            (v == 38 ? look_.fg : look_.bg) = p[i + 2];
            // Skips the 5 and the index, which would otherwise be read as attributes of their own:
            // in "38;5;203;1" the loop goes on at the 1 and sets bold.
            i += 2;
        } else {
            note_unsupported("SGR " + sequence_);
            // Stops here, since the numbers after an unknown one may be its arguments; attributes
            // already applied stay.
            return;
        }
    }
}

}  // namespace bench
