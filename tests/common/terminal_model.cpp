/*
 * Plays the bytes a program writes to a terminal into a grid of styled cells, and compares that
 * grid with the screen it should show. feed passes bytes one by one to a state machine, which
 * hands characters to print, control bytes to control, and sequences to escape or dispatch_csi;
 * these change the grid, the cursor and the current style. Input the model does not follow leaves
 * a note and does not stop the run. shown_differences then reports in words how the terminal
 * departs from an image, while grid_of and shows serve for a plain yes or no between two grids.
 */
#include "terminal_model.h"

#include <algorithm>

#include "utf8.h"

namespace oracle {

namespace {

// The parameters of a CSI: groups between ';', each with its ':' parts; a
// part left out is -1.
using Parameters = std::vector<std::vector<int>>;

// The result has at least one group and each group at least one part, so callers read p[0][0]
// unchecked. "1;31" gives {1} and {31}, an empty text gives {-1}, and "38:2::1:2:3" gives a single
// group with -1 as its third part.
Parameters parameters(const std::string& text) {
    Parameters out(1, std::vector<int>(1, -1));
    for (const char c : text) {
        int& value = out.back().back();
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            // Capped after each digit, so a long run of digits cannot overflow the int: the
            // largest value reached is 100000 * 10 + 9.
            if (value > 100000) value = 100000;
        } else if (c == ';') {
            out.emplace_back(1, -1);
        } else if (c == ':') {
            out.back().push_back(-1);
        }
    }
    return out;
}

// Zero counts as left out too, so CSI 0 A moves one row just as CSI A does. Commands for which 0
// has a meaning of its own must read the part directly.
int first(const Parameters& p, std::size_t i, int fallback) {
    return i < p.size() && p[i][0] > 0 ? p[i][0] : fallback;
}

// The marker bit keeps a direct colour apart from a palette number; without it rgb(0, 0, 4) would
// equal colour 4. A part left out arrives as -1 and is clamped to 0.
int rgb(int r, int g, int b) {
    const auto channel = [](int v) { return std::clamp(v, 0, 255); };
    return truecolor_bit | channel(r) << 16 | channel(g) << 8 | channel(b);
}

}  // namespace

std::string Grid::text_row(int row) const {
    std::string out;
    for (int c = 0; c < columns; ++c) append_utf8(out, at(row, c).glyph());
    return out;
}

// A terminal of short_rows rows leaves out image row left_out_row, so from there on each terminal
// row shows the image row one further down. The result is -1 where no image row is shown.
int image_row_shown(int terminal_row, int terminal_rows) {
    if (terminal_row < 0 || terminal_row >= terminal_rows) return -1;
    const int row = terminal_rows == short_rows && terminal_row >= left_out_row ? terminal_row + 1 : terminal_row;
    return row < expected::rows ? row : -1;
}

// The inverse of image_row_shown: on the short terminal, rows after the one left out move up by
// one, and the left-out row itself has no place. At other heights a row below the terminal's end
// gives -1.
int terminal_row_showing(int image_row, int terminal_rows) {
    if (image_row < 0 || image_row >= expected::rows) return -1;
    if (terminal_rows == short_rows && image_row >= left_out_row) {
        return image_row == left_out_row ? -1 : image_row - 1;
    }
    return image_row < terminal_rows ? image_row : -1;
}

namespace {

// What is wrong with a cell that should show (code, attribute), or "".
std::string cell_fault(const Cell& got, std::uint8_t code, std::uint8_t attribute, const Presentation& p) {
    const Style want_style = style_of(attribute, p.mode);
    std::string fault;
    // Style and glyph are judged apart, so one cell can be reported for both.
    if (!(got.style == want_style)) {
        fault = describe(got.style) + ", want " + describe(want_style);
    }
    const bool hidden = hides_text(attribute, p.mode);
    const char32_t glyph = got.glyph();
    std::string want;
    bool right;
    // Here one exact glyph is wanted: on a UTF-8 terminal, for hidden text, which has to come out
    // as a space, and for codes that are printable ASCII or zero. The branches below accept
    // substitutes, since the glyph itself cannot be sent without UTF-8.
    if (p.utf8 || hidden || (code >= 0x20 && code < 0x7F) || code == 0x00) {
        const char32_t exact = hidden ? U' ' : cp437_glyph(code);
        right = glyph == exact;
        append_utf8(want, exact);
    } else if (!p.line_drawing) {
        // Never the line-drawing set, which a UTF-8 terminal may ignore.
        const char frame = ascii_frame_letter(code);
        right = !got.line_drawing &&
                (frame != 0 ? got.ch == static_cast<char32_t>(frame) : got.ch >= 0x20 && got.ch < 0x7F && got.ch != U'?');
        want = frame != 0 ? std::string("ASCII ") + frame : "printable ASCII";
    } else if (const char letter = line_drawing_letter(code); letter != 0) {
        right = got.line_drawing && got.ch == static_cast<char32_t>(letter);
        want = std::string("line-drawing ") + letter;
    } else {
        // Any close ASCII character or line-drawing glyph, never a question
        // mark or a byte the terminal cannot show.
        right = (got.ch >= 0x20 && got.ch < 0x7F && got.ch != U'?') || (got.line_drawing && got.ch >= 0x5F && got.ch < 0x7F);
        want = "printable ASCII";
    }
    if (!right) {
        std::string shown;
        append_utf8(shown, glyph);
        fault += (fault.empty() ? "" : "; ") + std::string("'") + shown + "' want " + want;
    }
    return fault;
}

}  // namespace

// Each check adds its own lines, so an empty result means that none of them found a difference.
// The rows and columns reported are the terminal's, which on a short terminal are not the image's.
std::string shown_differences(const Terminal& t, const expected::Screen& image, const Presentation& p, int limit) {
    std::string out;
    if (!t.unsupported().empty()) out += "the model cannot follow: " + t.unsupported() + "\n";
    if (!t.scrollback().empty()) out += "the terminal scrolled\n";
    const Grid& g = t.grid();
    int found = 0;
    for (int r = 0; r < g.rows; ++r) {
        const int ir = image_row_shown(r, g.rows);
        for (int col = 0; col < g.columns; ++col) {
            std::string fault;
            const Cell& cell = g.at(r, col);
            // A terminal larger than the image has cells that no image cell stands for; they have
            // to be spaces in the default style.
            if (ir < 0 || col >= expected::columns) {
                if (cell.glyph() != U' ' || !(cell.style == Style{})) fault = "beyond the image, not blank";
            } else {
                const std::uint8_t attribute = image.cells[ir][col].attribute;
                if (p.last_image && attribute == 0x07) {
                    // The glyph as the running image shows it, in the
                    // terminal's own colours.
                    Cell as_running = cell;
                    // Putting in the running style makes cell_fault judge the glyph alone. The
                    // cell's real style is then compared with last_image_style_of; without the
                    // swap, a correct last image would be faulted for its colours.
                    as_running.style = style_of(attribute, p.mode);
                    fault = cell_fault(as_running, image.cells[ir][col].character, attribute, p);
                    if (!(cell.style == last_image_style_of(attribute, p.mode))) {
                        fault += (fault.empty() ? "" : "; ") + describe(cell.style) + ", want the default colours";
                    }
                } else {
                    fault = cell_fault(cell, image.cells[ir][col].character, attribute, p);
                }
            }
            // The count goes on past the limit, and the line after the loop gives the number left
            // out.
            if (!fault.empty() && ++found <= limit) {
                out += std::to_string(r) + "," + std::to_string(col) + ": " + fault + "\n";
            }
        }
    }
    if (found > limit) out += "... " + std::to_string(found - limit) + " more cells\n";
    // A cursor has no place here, and gets -1, when it is parked below the image or stands on a
    // row this terminal does not show.
    const int cursor_row = image.cursor_row < expected::rows ? terminal_row_showing(image.cursor_row, g.rows) : -1;
    const bool on_screen = cursor_row >= 0 && image.cursor_column < std::min(expected::columns, g.columns);
    if (on_screen || !p.can_hide_cursor) {
        // A cursor that cannot be hidden waits on the last cell shown.
        int last_row = 0;
        // Ends as the lowest terminal row that shows an image row, because rows without one keep
        // the earlier value.
        for (int r = 0; r < g.rows; ++r) last_row = image_row_shown(r, g.rows) >= 0 ? r : last_row;
        const int row = on_screen ? cursor_row : last_row;
        const int column = on_screen ? image.cursor_column : std::min(expected::columns, g.columns) - 1;
        if (!g.cursor_visible || g.cursor_row != row || g.cursor_column != column) {
            out += "cursor " + std::to_string(g.cursor_row) + "," + std::to_string(g.cursor_column) +
                   (g.cursor_visible ? "" : " hidden") + ", want " + std::to_string(row) + "," + std::to_string(column) +
                   "\n";
        }
    } else if (g.cursor_visible) {
        out += "cursor shown, want hidden\n";
    }
    if (!(t.style() == Style{})) out += "left in " + describe(t.style()) + "\n";
    if (t.line_drawing()) out += "left in the line-drawing set\n";
    return out;
}


Grid grid_of(const expected::Screen& screen, Mode mode) {
    Grid grid;
    for (int r = 0; r < expected::rows; ++r) {
        for (int c = 0; c < expected::columns; ++c) {
            const expected::Cell& e = screen.cells[r][c];
            Cell& cell = grid.at(r, c);
            cell.ch = hides_text(e.attribute, mode) ? U' ' : cp437_glyph(e.character);
            cell.style = style_of(e.attribute, mode);
        }
    }
    // A cursor outside the image becomes a hidden one at 0,0; shows() does not compare the
    // position of a hidden cursor.
    const bool on_screen = screen.cursor_row < expected::rows && screen.cursor_column < expected::columns;
    grid.cursor_visible = on_screen;
    grid.cursor_row = on_screen ? screen.cursor_row : 0;
    grid.cursor_column = on_screen ? screen.cursor_column : 0;
    return grid;
}

bool shows(const Grid& model, const Grid& want) {
    // The sizes are compared first because the loop below walks both cell lists with one index.
    if (model.rows != want.rows || model.columns != want.columns) return false;
    if (model.cursor_visible != want.cursor_visible) return false;
    if (want.cursor_visible &&
        (model.cursor_row != want.cursor_row || model.cursor_column != want.cursor_column)) {
        return false;
    }
    for (std::size_t i = 0; i < want.cells.size(); ++i) {
        const Cell& m = model.cells[i];
        const Cell& w = want.cells[i];
        if (m.glyph() != w.glyph() || !(m.style == w.style)) return false;
    }
    return true;
}

Terminal::Terminal(int rows, int columns) : grid_(rows, columns), saved_main_(rows, columns) {}

// A mode that no sequence has touched takes the caller's default, so auto-wrap (mode 7) counts as
// on until CSI ? 7 l arrives.
bool Terminal::private_mode(int mode, bool otherwise) const {
    const auto it = private_modes_.find(mode);
    return it == private_modes_.end() ? otherwise : it->second;
}

// The parser's position is kept in members, so a sequence or a UTF-8 character may be split
// between two calls.
void Terminal::feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) byte(static_cast<unsigned char>(data[i]));
}

void Terminal::note_unsupported(const std::string& what) {
    // The first note is the one kept, since later ones may merely follow from it.
    if (unsupported_.empty()) unsupported_ = what;
}

void Terminal::byte(unsigned char b) {
    switch (state_) {
    case State::ground:
        // An unfinished character has first claim on the byte. For E2 94 80 the code starts as
        // 0x02, grows to 0x94 and then to 0x2500, and is printed when no bytes are left to come.
        if (utf8_left_ > 0) {
            if ((b & 0xC0) == 0x80) {
                utf8_code_ = (utf8_code_ << 6) | (b & 0x3F);
                if (--utf8_left_ == 0) print(utf8_code_);
                return;
            }
            // The unfinished character is dropped, but the byte that broke it goes on to the tests
            // below, so an ESC arriving here still starts its sequence.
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
        // Set before the call, because escape() may itself move on to the csi or charset state,
        // and setting ground afterwards would undo that.
        state_ = State::ground;
        escape(b);
        return;
    case State::charset:
        state_ = State::ground;
        if (b == '0') {
            charset_[designating_] = true;
        } else if (b == 'B') {
            charset_[designating_] = false;
        } else {
            note_unsupported(std::string("ESC ") + (designating_ == 0 ? "( " : ") ") + static_cast<char>(b));
        }
        return;
    case State::csi:
        // A byte from 0x40 to 0x7E ends the sequence. The bytes before it gather in sequence_,
        // which dispatch_csi and sgr read as a member while the final byte is passed separately.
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

void Terminal::escape(unsigned char b) {
    switch (b) {
    case '[':
        state_ = State::csi;
        // The last sequence's parameters are still here after its dispatch and would otherwise run
        // into the new ones.
        sequence_.clear();
        return;
    case '(':
    case ')':
        state_ = State::charset;
        designating_ = b == '(' ? 0 : 1;
        return;
    case 'D':  // IND
        line_feed();
        wrap_pending_ = false;
        return;
    case 'E':  // NEL
        grid_.cursor_column = 0;
        line_feed();
        wrap_pending_ = false;
        return;
    case '=':  // keypad modes change what keys send, not the screen
    case '>':
        return;
    default:
        note_unsupported(std::string("ESC ") + static_cast<char>(b));
    }
}

void Terminal::print(char32_t ch) {
    // A wrap waits for the next character. On 80 columns the 80th character leaves the cursor at
    // column 79, and the 81st first moves to column 0 of the next row. Filling the bottom right
    // cell therefore does not scroll the screen by itself.
    if (wrap_pending_ && private_mode(7, true)) {
        grid_.cursor_column = 0;
        line_feed();
    }
    wrap_pending_ = false;
    // The line-drawing set applies to 7-bit codes; a character decoded from UTF-8 keeps its own
    // glyph even while that set is in use.
    const bool drawing = line_drawing() && ch < 0x80;
    grid_.at(grid_.cursor_row, grid_.cursor_column) = Cell{ch, drawing, style_};
    if (grid_.cursor_column == grid_.columns - 1) {
        wrap_pending_ = private_mode(7, true);
    } else {
        ++grid_.cursor_column;
    }
}

void Terminal::line_feed() {
    // Moves down in the same column. On the last row the cursor stays and the contents move up
    // instead.
    if (grid_.cursor_row < grid_.rows - 1) {
        ++grid_.cursor_row;
        return;
    }
    // The top row goes to the scrollback (the alternate screen keeps none).
    if (!alternate_) {
        scrollback_.emplace_back(grid_.cells.begin(), grid_.cells.begin() + grid_.columns);
    }
    // This overwrites the top row, so the scrollback copy has to come first. Source and
    // destination overlap, which a forward copy allows because the destination starts earlier.
    std::copy(grid_.cells.begin() + grid_.columns, grid_.cells.end(), grid_.cells.begin());
    for (int c = 0; c < grid_.columns; ++c) grid_.at(grid_.rows - 1, c) = Cell{U' ', false, Style{-1, style_.bg}};
}

void Terminal::control(unsigned char b) {
    switch (b) {
    case '\r':
        grid_.cursor_column = 0;
        wrap_pending_ = false;
        return;
    case '\n':
    case 0x0B:
    case 0x0C:
        // Without newline_returns_ the column is kept, so text after a bare line feed goes on
        // below the point where the last line stopped.
        if (newline_returns_) grid_.cursor_column = 0;
        line_feed();
        wrap_pending_ = false;
        return;
    case '\b':
        if (grid_.cursor_column > 0) --grid_.cursor_column;
        wrap_pending_ = false;
        return;
    // Shift Out brings in the set designated with ESC ), and Shift In (0x0F) goes back to the one
    // designated with ESC (. The cursor and a pending wrap are left alone.
    case 0x0E:
        shifted_ = true;
        return;
    case 0x0F:
        shifted_ = false;
        return;
    case 0x07:
    case 0x00:
        return;
    default:
        note_unsupported("control byte " + std::to_string(b));
    }
}

// Erased cells take the current background, as xterm's and tmux's do (bce).
void Terminal::erase(int from_row, int from_column, int to_row, int to_column) {
    // The range runs in reading order with both ends included: from 3,10 to 5,79 clears row 3 from
    // column 10, the whole of row 4, and row 5 up to column 79.
    for (int r = from_row; r <= to_row; ++r) {
        const int first_column = r == from_row ? from_column : 0;
        const int last_column = r == to_row ? to_column : grid_.columns - 1;
        for (int c = first_column; c <= last_column; ++c) grid_.at(r, c) = Cell{U' ', false, Style{-1, style_.bg}};
    }
}

void Terminal::dispatch_csi(char final_byte) {
    const bool is_private = !sequence_.empty() && sequence_[0] == '?';
    const Parameters p = parameters(is_private ? sequence_.substr(1) : sequence_);
    const std::string whole = "CSI " + sequence_ + final_byte;
    int& row = grid_.cursor_row;
    int& column = grid_.cursor_column;
    if (is_private) {
        if (final_byte != 'h' && final_byte != 'l') {
            note_unsupported(whole);
            return;
        }
        const bool set = final_byte == 'h';
        // One sequence can switch several modes. Each number is recorded for private_mode,
        // including those that have no effect on the grid.
        for (const std::vector<int>& group : p) {
            const int mode = group[0];
            private_modes_[mode] = set;
            if (mode == 7 && !set) {
                wrap_pending_ = false;
            } else if (mode == 25) {
                grid_.cursor_visible = set;
            } else if ((mode == 1049 || mode == 1047 || mode == 47) && set != alternate_) {
                // Reached just when the state really changes: entering the alternate screen twice
                // would otherwise save it over the main one.
                alternate_ = set;
                if (set) {
                    // Saved before the erase, and together with the cursor position, which the way
                    // back restores.
                    saved_main_ = grid_;
                    erase(0, 0, grid_.rows - 1, grid_.columns - 1);
                } else {
                    // Restoring the whole grid would also bring back the old cursor visibility, so
                    // the current one is carried across; mode 25 alone decides it.
                    const bool visible = grid_.cursor_visible;
                    grid_ = saved_main_;
                    grid_.cursor_visible = visible;
                }
            }
        }
        return;
    }
    // Digits, ':' and ';' may open the parameters. Other openings, such as '>' or an intermediate
    // byte, mark different commands that must not be taken for the plain ones below.
    if (!sequence_.empty() && (sequence_[0] < '0' || sequence_[0] > ';')) {
        note_unsupported(whole);
        return;
    }
    const auto clamp = [](int v, int high) { return std::max(0, std::min(v, high)); };
    const int last_row = grid_.rows - 1;
    const int last_column = grid_.columns - 1;
    // For the erase and report commands a part left out means 0, unlike in first(), where 0 and a
    // missing part both become the fallback.
    const int n = p[0][0] < 0 ? 0 : p[0][0];
    switch (final_byte) {
    case 'H':
    case 'f':
        // Positions are sent counting from 1 and kept counting from 0: CSI 5;10 H gives row 4,
        // column 9. The clamp here and in the moves below stops the cursor at the edge, without
        // scrolling.
        row = clamp(first(p, 0, 1) - 1, last_row);
        column = clamp(first(p, 1, 1) - 1, last_column);
        break;
    case 'A': row = clamp(row - first(p, 0, 1), last_row); break;
    case 'B': row = clamp(row + first(p, 0, 1), last_row); break;
    case 'C': column = clamp(column + first(p, 0, 1), last_column); break;
    case 'D': column = clamp(column - first(p, 0, 1), last_column); break;
    case 'G': column = clamp(first(p, 0, 1) - 1, last_column); break;
    case 'd': row = clamp(first(p, 0, 1) - 1, last_row); break;
    case 'J':
        if (n == 0) erase(row, column, last_row, last_column);
        else if (n == 1) erase(0, 0, row, column);
        else if (n == 2) erase(0, 0, last_row, last_column);
        else if (n == 3) scrollback_.clear();
        else note_unsupported(whole);
        return;  // the cursor stays, and so does a pending wrap
    case 'K':
        if (n == 0) erase(row, column, row, last_column);
        else if (n == 1) erase(row, 0, row, column);
        else if (n == 2) erase(row, 0, row, last_column);
        else note_unsupported(whole);
        return;
    case 'm':
        sgr();
        return;
    case 'n':
        // Where the cursor is: a question, whose answer the test gives.
        if (n != 6) note_unsupported(whole);
        return;
    default:
        note_unsupported(whole);
        return;
    }
    // Reached by the cursor moves, which break out of the switch. A pending wrap belongs to the
    // position just left; if kept, it would push the next character onto another row.
    wrap_pending_ = false;
}

void Terminal::sgr() {
    // Groups apply from left to right, so a later one overrides an earlier one. At a group it
    // cannot follow the function stops, and what came before stays in force. CSI m without
    // parameters reads as one part of -1, which counts as 0 and resets the style.
    const Parameters p = parameters(sequence_);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const std::vector<int>& group = p[i];
        const int v = group[0] < 0 ? 0 : group[0];
        if (v == 38 || v == 48) {
            int& target = v == 38 ? style_.fg : style_.bg;
            if (group.size() > 1) {  // 38:5:n, 38:2:r:g:b or 38:2:space:r:g:b
                if (group[1] == 5 && group.size() == 3) {
                    target = group[2];
                } else if (group[1] == 2 && (group.size() == 5 || group.size() == 6)) {
                    // The colour is the last three parts: with five parts they start at index 2,
                    // with six at index 3, past the colour space.
                    const std::size_t at = group.size() - 3;
                    target = rgb(group[at], group[at + 1], group[at + 2]);
                } else {
                    note_unsupported("SGR " + sequence_);
                    return;
                }
            } else if (i + 2 < p.size() && p[i + 1][0] == 5) {
                target = p[i + 2][0];
                // Steps over the colour's own parameters, which would otherwise be read as
                // attributes: the 1 in 38;5;1 would turn on bold. In the direct form below,
                // 38;2;255;0;0;1 takes five groups and leaves the final 1 to mean bold.
                i += 2;
            } else if (i + 4 < p.size() && p[i + 1][0] == 2) {
                target = rgb(p[i + 2][0], p[i + 3][0], p[i + 4][0]);
                i += 4;
            } else {
                note_unsupported("SGR " + sequence_);
                return;
            }
            continue;
        }
        // An attribute with sub-parts, such as 4:3, is noted as unsupported and not taken for a
        // plain 4.
        if (group.size() > 1) {
            note_unsupported("SGR " + sequence_);
            return;
        }
        // Colours become palette numbers: 30 to 37 give 0 to 7 and the bright 90 to 97 give 8 to
        // 15, so 94 is 12. The background ranges work in the same way.
        if (v == 0) style_ = Style{};
        else if (v == 1) style_.bold = true;
        else if (v == 4) style_.underline = true;
        else if (v == 5) style_.blink = true;
        else if (v == 7) style_.reverse = true;
        else if (v == 22) style_.bold = false;
        else if (v == 24) style_.underline = false;
        else if (v == 25) style_.blink = false;
        else if (v == 27) style_.reverse = false;
        else if (v >= 30 && v <= 37) style_.fg = v - 30;
        else if (v == 39) style_.fg = default_color;
        else if (v >= 40 && v <= 47) style_.bg = v - 40;
        else if (v == 49) style_.bg = default_color;
        else if (v >= 90 && v <= 97) style_.fg = v - 90 + 8;
        else if (v >= 100 && v <= 107) style_.bg = v - 100 + 8;
        else {
            note_unsupported("SGR " + sequence_);
            return;
        }
    }
}

}  // namespace oracle
