// A small model of an xterm-like terminal, 80 x 25: enough of ECMA-48 to
// follow what the tool (or the floor program) writes, so the benchmark
// knows what the screen shows and which cells a key changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "expected_screen.h"

namespace bench {

inline constexpr int rows = expected::rows;
inline constexpr int columns = expected::columns;

struct Rendition {
    int fg = -1;  // -1 the terminal's default, else a palette index
    int bg = -1;
    bool bold = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const Rendition&) const = default;
};

struct Cell {
    char32_t ch = U' ';
    Rendition look;
    bool operator==(const Cell&) const = default;
};

struct Grid {
    Cell cells[rows][columns];
    int cursor_row = 0;
    int cursor_column = 0;
    bool cursor_visible = true;
    bool operator==(const Grid&) const = default;
};

// The screen as xterm-256color shows it in a UTF-8 locale without
// COLORTERM: the xterm palette colours of the terminal contract.
Grid grid_of(const expected::Screen& screen);

// The same cells, and the same cursor where it is visible.
bool shows(const Grid& model, const Grid& want);

class TerminalModel {
public:
    void feed(const char* data, std::size_t size);
    const Grid& grid() const { return grid_; }
    const Rendition& rendition() const { return look_; }
    bool wrap_pending() const { return wrap_pending_; }
    // The first sequence the model does not know, empty while there is none:
    // the figures mean nothing once the model has lost track.
    const std::string& unsupported() const { return unsupported_; }

private:
    void byte(unsigned char b);
    void print(char32_t ch);
    void control(unsigned char b);
    void dispatch_csi(char final_byte);
    void sgr();
    void erase(int from_row, int from_column, int to_row, int to_column);
    void line_feed();
    void note_unsupported(const std::string& what);

    enum class State : std::uint8_t { ground, escape, charset, csi };
    Grid grid_;
    Rendition look_;
    bool wrap_pending_ = false;
    bool autowrap_ = true;
    bool line_drawing_ = false;
    State state_ = State::ground;
    std::string sequence_;  // the parameter and intermediate bytes of a CSI
    char32_t utf8_code_ = 0;
    int utf8_left_ = 0;
    std::string unsupported_;
};

}  // namespace bench
