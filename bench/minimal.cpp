/*
 * Builds the short byte sequence that turns one terminal screen into another, as a yardstick for
 * the tool's output. It walks the cells row by row and tracks where the terminal's cursor stands
 * and which style is in force, so that a move or style change is sent when those differ from what
 * the next changed cell needs. The cursor's final place and visibility come last, after the text
 * has moved it.
 */
#include "minimal.h"

#include "utf8.h"

namespace bench {

namespace {

using oracle::Grid;
using Rendition = oracle::Style;

// Rows and columns count from 0 here and from 1 on the terminal, where a left-out parameter means
// 1: (0, 0) is ESC[H, (4, 0) is ESC[5H and (4, 7) is ESC[5;8H.
void put_move(std::string& out, int row, int column) {
    out += "\x1b[";
    if (row != 0 || column != 0) out += std::to_string(row + 1);
    if (column != 0) out += ";" + std::to_string(column + 1);
    out += 'H';
}

// Negative means the default colour. Foreground 12 gives 94 and background 12 gives 104; 200 takes
// the indexed form, 38;5;200.
void put_color(std::string& out, bool background, int color) {
    if (color < 0) {
        out += background ? "49" : "39";
    } else if (color < 8) {
        out += std::to_string((background ? 40 : 30) + color);
    } else if (color < 16) {
        out += std::to_string((background ? 100 : 90) + color - 8);
    } else if (color & oracle::truecolor_bit) {
        out += (background ? "48;2;" : "38;2;") + std::to_string((color >> 16) & 0xFF) + ";" +
               std::to_string((color >> 8) & 0xFF) + ";" + std::to_string(color & 0xFF);
    } else {
        out += (background ? "48;5;" : "38;5;") + std::to_string(color);
    }
}

// Returns the parameters alone, joined by semicolons, so that put_sgr can compare lengths before
// it writes a sequence.
std::string changes(const Rendition& from, const Rendition& to) {
    std::string params;
    const auto add = [&](const std::string& p) {
        if (!params.empty()) params += ';';
        params += p;
    };
    const auto flag = [&](bool was, bool is, const char* on, const char* off) {
        if (was != is) add(is ? on : off);
    };
    flag(from.bold, to.bold, "1", "22");
    flag(from.underline, to.underline, "4", "24");
    flag(from.blink, to.blink, "5", "25");
    flag(from.reverse, to.reverse, "7", "27");
    if (from.fg != to.fg) {
        std::string c;
        put_color(c, false, to.fg);
        add(c);
    }
    if (from.bg != to.bg) {
        std::string c;
        put_color(c, true, to.bg);
        add(c);
    }
    return params;
}

void put_sgr(std::string& out, const Rendition& from, const Rendition& to) {
    if (from == to) return;
    std::string best = changes(from, to);
    const Rendition plain{};
    // Going from bold and underlined to plain costs "22;24" as changes, but an empty parameter
    // list is already a reset, so ESC[m wins. A tie keeps the changes.
    const std::string reset = to == plain ? std::string() : "0;" + changes(plain, to);
    if (reset.size() < best.size()) best = reset;
    out += "\x1b[" + best + "m";
}

}  // namespace

std::string minimal_encoding(const Before& before, const Grid& after) {
    std::string out;
    Rendition look = before.look;
    const bool known = before.grid != nullptr;
    // -1: not known, as after the last column (a wrap is pending there).
    int row = known && before.cursor_placed ? before.grid->cursor_row : -1;
    int column = known && before.cursor_placed ? before.grid->cursor_column : -1;
    const auto changed = [&](int r, int c) { return !known || !(before.grid->at(r, c) == after.at(r, c)); };

    for (int r = 0; r < after.rows; ++r) {
        for (int c = 0; c < after.columns; ++c) {
            if (!changed(r, c)) continue;
            if (r != row || c != column) put_move(out, r, c);
            // Advances the outer loop's c. The cell that ends the run is unchanged, so the outer
            // ++c may pass over it.
            for (; c < after.columns && changed(r, c); ++c) {
                put_sgr(out, look, after.at(r, c).style);
                look = after.at(r, c).style;
                append_utf8(out, after.at(r, c).glyph());
            }
            row = c < after.columns ? r : -1;
            column = c < after.columns ? c : -1;
        }
    }
    // A hidden cursor's position is not sent, as it cannot be seen.
    if (after.cursor_visible) {
        if (row != after.cursor_row || column != after.cursor_column) {
            put_move(out, after.cursor_row, after.cursor_column);
        }
        if (!known || !before.grid->cursor_visible) out += "\x1b[?25h";
    } else if (!known || before.grid->cursor_visible) {
        out += "\x1b[?25l";
    }
    return out;
}

}  // namespace bench
