// The encoder against the terminal model: random pairs of frames in every
// capability mode and on terminals of several sizes; the bytes that turn one
// into the other, played on a terminal that shows the first, must show the
// second exactly, cursor included, scroll nothing, and leave the terminal in
// its default rendition and set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "color_modes.h"
#include "palette.h"
#include "pc/terminal/encoder.h"
#include "terminal_model.h"
#include "utf8.h"

namespace {

using pc::terminal::Capabilities;
using pc::terminal::ColorMode;
using pc::terminal::Frame;
using pc::terminal::Moment;
using pc::emulated::ScreenSize;
namespace em = pc::emulated;

constexpr int rows = em::rows;
constexpr int columns = em::columns;

struct Case {
    const char* name;
    Capabilities caps;
};

const Case cases[] = {
    {"Truecolor", {ColorMode::truecolor, true, true}},
    {"Xterm256", {ColorMode::xterm256, true, true}},
    {"Xterm256Narrow", {ColorMode::xterm256, false, true}},
    {"Ansi16", {ColorMode::ansi16, true, true}},
    {"Ansi16Narrow", {ColorMode::ansi16, false, true}},
    {"Ansi8", {ColorMode::ansi8, true, true}},
    {"Ansi8Narrow", {ColorMode::ansi8, false, true}},
    {"Monochrome", {ColorMode::none, true, true}},
    // A VT100: no colours, no UTF-8, a cursor that cannot be hidden.
    {"Vt100", {ColorMode::none, false, false}},
    // A terminal that never said what it takes: plain ASCII.
    {"Xterm256Ascii", {.colors = ColorMode::xterm256, .utf8 = false, .hide_cursor = true, .line_drawing = false}},
    {"MonochromeAscii", {.colors = ColorMode::none, .utf8 = false, .hide_cursor = false, .line_drawing = false}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::uint8_t code_at(const Frame& f, int row, int column) { return f.cells[(row * columns + column) * 2]; }
void set_cell(Frame& f, int row, int column, std::uint8_t code, std::uint8_t attribute) {
    f.cells[(row * columns + column) * 2] = code;
    f.cells[(row * columns + column) * 2 + 1] = attribute;
}

expected::Screen image_of(const Frame& f) { return expected::screen_of_video(f.cells, f.cursor_row, f.cursor_column); }

std::string frame_differences(const oracle::Terminal& t, const Frame& f, const Case& c, Moment moment) {
    return oracle::shown_differences(t, image_of(f),
                                     oracle::Presentation{oracle::mode_of(c.caps.colors), c.caps.utf8, c.caps.hide_cursor,
                                                          moment == Moment::last, c.caps.line_drawing});
}

// Cells in runs of one attribute, as screens have them, of any byte.
class Frames {
public:
    explicit Frames(unsigned seed) : random_(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    std::uint8_t code() {
        // Blanks, ASCII and the frame lines most, every byte sometimes.
        switch (below(4)) {
        case 0: return ' ';
        case 1: return static_cast<std::uint8_t>(0x21 + below(0x5E));
        case 2: return static_cast<std::uint8_t>(0xB0 + below(0x30));
        default: return static_cast<std::uint8_t>(below(256));
        }
    }
    std::uint8_t attribute() { return static_cast<std::uint8_t>(below(4) == 0 ? 0x07 : below(256)); }

    void cursor(Frame& f) {
        switch (below(4)) {
        case 0:
            f.cursor_row = 255;
            f.cursor_column = 255;
            break;
        case 1:  // the corners and edges, where wraps are pending
            f.cursor_row = static_cast<std::uint8_t>(below(2) ? rows - 1 : 0);
            f.cursor_column = static_cast<std::uint8_t>(below(2) ? columns - 1 : 0);
            break;
        default:
            f.cursor_row = static_cast<std::uint8_t>(below(rows));
            f.cursor_column = static_cast<std::uint8_t>(below(columns));
        }
    }

    Frame whole() {
        Frame f{};
        std::uint8_t a = attribute();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                if (below(6) == 0) a = attribute();
                set_cell(f, r, c, code(), a);
            }
        }
        cursor(f);
        f.known = true;
        return f;
    }

    // A change of the kind the editor makes, or any other.
    Frame changed(const Frame& from) {
        Frame f = from;
        switch (below(6)) {
        case 0:  // a few cells anywhere
            for (int n = below(6) + 1; n > 0; --n) set_cell(f, below(rows), below(columns), code(), attribute());
            break;
        case 1: {  // a region recoloured, characters kept
            const int top = below(rows), left = below(columns);
            const int bottom = top + below(rows - top), right = left + below(columns - left);
            const std::uint8_t a = attribute();
            for (int r = top; r <= bottom; ++r)
                for (int c = left; c <= right; ++c) set_cell(f, r, c, code_at(f, r, c), a);
            break;
        }
        case 2: {  // a label: five cells of one attribute
            const int r = below(rows), c = below(columns - 4);
            const std::uint8_t a = attribute();
            for (int i = 0; i < 5; ++i) set_cell(f, r, c + i, code(), a);
            break;
        }
        case 3:  // runs with gaps of every length on one row
            for (int c = below(8), r = below(rows); c < columns; c += 1 + below(10)) set_cell(f, r, c, code(), attribute());
            break;
        case 4:  // the whole screen
            f = whole();
            break;
        default:  // only the cursor
            break;
        }
        if (below(2) == 0) cursor(f);
        return f;
    }

private:
    std::mt19937 random_;
};

std::string encode(const Frame& shown, const Frame& next, ScreenSize size, Moment moment, const Capabilities& caps) {
    std::vector<char> out(pc::terminal::max_frame_bytes);
    const std::size_t n = pc::terminal::encode_frame(shown, next, size, moment, caps, out.data(), out.size());
    return std::string(out.data(), n);
}

// The terminal's own size: the image's, the 24 rows most emulators open at,
// larger, and smaller than the image (the last image is cut to fit).
const ScreenSize sizes[] = {{80, 25}, {80, 24}, {132, 43}, {64, 20}};

class EncoderRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(EncoderRoundTrip, TheTerminalShowsExactlyTheNewFrame) {
    const Case& c = GetParam();
    Frames frames(20261220u + static_cast<unsigned>(&GetParam() - cases));
    Frame unknown{};
    unknown.known = false;
    for (const ScreenSize size : sizes) {
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows) + ", run " +
                         std::to_string(run));
            Frame shown = frames.whole();
            oracle::Terminal terminal(size.rows, size.columns);
            terminal.feed(encode(unknown, shown, size, Moment::running, c.caps));
            ASSERT_EQ(frame_differences(terminal, shown, c, Moment::running), "") << "the whole screen";
            for (int step = 0; step < 8; ++step) {
                const Frame next = frames.changed(shown);
                // The run's last image, from the frame before it.
                oracle::Terminal ending = terminal;
                ending.feed(encode(shown, next, size, Moment::last, c.caps));
                ASSERT_EQ(frame_differences(ending, next, c, Moment::last), "") << "step " << step << ", last image";

                const std::string bytes = encode(shown, next, size, Moment::running, c.caps);
                terminal.feed(bytes);
                ASSERT_EQ(frame_differences(terminal, next, c, Moment::running), "") << "step " << step;
                // The changes alone come to what the whole screen does.
                oracle::Terminal fresh(size.rows, size.columns);
                fresh.feed(encode(unknown, next, size, Moment::running, c.caps));
                ASSERT_TRUE(oracle::shows(terminal.grid(), fresh.grid())) << "step " << step;
                shown = next;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, EncoderRoundTrip, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// Before the first image, what the terminal showed goes up into its
// scrollback whole and in order, and the screen is left blank.
TEST(EncoderStart, PushesTheScreenIntoTheScrollback) {
    for (const ScreenSize size : sizes) {
        oracle::Terminal terminal(size.rows, size.columns);
        std::string before;
        for (int r = 0; r < size.rows; ++r) {
            before += "\x1b[" + std::to_string(r + 1) + "H\x1b[3" + std::to_string(r % 8) + "mline " + std::to_string(r);
        }
        before += "\x1b[m\x1b[5;7H";  // the cursor anywhere
        terminal.feed(before);
        const oracle::Grid shown = terminal.grid();
        std::vector<char> out(4096);
        terminal.feed(std::string(out.data(), pc::terminal::encode_start(size, out.data(), out.size())));
        const auto& pushed = terminal.scrollback();
        ASSERT_EQ(pushed.size(), static_cast<std::size_t>(size.rows)) << size.columns << " x " << size.rows;
        for (int r = 0; r < size.rows; ++r) {
            for (int col = 0; col < size.columns; ++col) {
                ASSERT_TRUE(pushed[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)] == shown.at(r, col))
                    << "row " << r << " column " << col;
            }
        }
        for (const oracle::Cell& cell : terminal.grid().cells) ASSERT_TRUE(cell == oracle::Cell{});
        EXPECT_TRUE(terminal.style() == oracle::Style{});
        EXPECT_EQ(terminal.unsupported(), "");
    }
}

}  // namespace
