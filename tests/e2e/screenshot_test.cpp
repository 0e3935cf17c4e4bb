// The README's picture is of the current screen: the start screen captured
// now, the same way `make screenshot` does, is the capture checked in with
// the picture, byte for byte, and the picture was made from that capture.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "screenshot.h"
#include "tmux_run.h"

using namespace e2e;

namespace {

// Where two captures differ as screens, for the message of a failure.
std::string cell_differences(const std::string& got_text, const std::string& want_text) {
    // Parsed first, so that captures that write the same cells with other escape sequences count
    // as equal here; the result is then the empty string, which the test below takes as a case of
    // its own.
    const Capture got = parse_capture(got_text);
    const Capture want = parse_capture(want_text);
    int count = 0;
    std::string first;
    for (int row = 0; row < expected::rows; ++row) {
        for (int column = 0; column < expected::columns; ++column) {
            const TermCell& g = got.cells[row][column];
            const TermCell& w = want.cells[row][column];
            if (shown_glyph(g) == shown_glyph(w) && g.style == w.style) continue;
            if (count++ == 0) {
                first = "row " + std::to_string(row) + ", column " + std::to_string(column) + ": now '" +
                        utf8(shown_glyph(g)) + "', in the picture '" + utf8(shown_glyph(w)) + "'";
            }
        }
    }
    // One difference gives "1 cell differs, at row ...", three give "3 cells differ, the first at
    // row ...".
    return count == 0 ? "" : std::to_string(count) + (count == 1 ? " cell differs, " : " cells differ, the first ") + "at " + first;
}

}  // namespace

TEST(Screenshot, IsOfTheCurrentStartScreen) {
    const std::string want = slurp(VOKCOLOR_SCREENSHOT_TEXT);
    ASSERT_FALSE(want.empty()) << VOKCOLOR_SCREENSHOT_TEXT << " is missing";
    const std::string got = capture_start_screen();
    // Past this line the test fails in either case: the cells decide just the message, as the
    // bytes must match even where the screens do.
    if (got == want) return;
    const std::string cells = cell_differences(got, want);
    ADD_FAILURE() << (cells.empty()
                          ? "the same cells, written otherwise: another tmux version? Check and run make screenshot"
                          : "the screen has changed since the picture: " + cells +
                                "; run make screenshot and check in docs/screenshot.*");
}

TEST(Screenshot, ThePictureWasMadeFromTheCheckedInCapture) {
    const std::string picture = slurp(VOKCOLOR_SCREENSHOT_PNG);
    // The signature is checked first, so that a wrong file is named as such and not as a picture
    // without the mark. For a file under eight bytes substr gives what there is, without throwing.
    ASSERT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1A\n") << VOKCOLOR_SCREENSHOT_PNG << " is not a PNG";
    // The mark is looked for as plain bytes, so the PNG has to hold it uncompressed. The
    // fingerprint comes from the checked-in text and not from a new run, so this test starts no
    // terminal.
    const std::string mark = "vokcolor capture " + capture_fingerprint(slurp(VOKCOLOR_SCREENSHOT_TEXT));
    EXPECT_NE(picture.find(mark), std::string::npos) << "the picture bears no \"" << mark << "\": run make screenshot";
}

// One case: name becomes the test's suffix, capture is the input to render_mvg, and wanted may
// hold several lines, which must then follow one another directly.
struct Rendered {
    const char* name;
    const char* capture;
    const char* wanted;  // whole lines of the MVG
};

// GoogleTest finds this by the argument's type and prints the name, where it would otherwise dump
// the struct's bytes.
void PrintTo(const Rendered& r, std::ostream* out) { *out << r.name; }

class ScreenshotRendering : public ::testing::TestWithParam<Rendered> {};

// For A in the first cell the middle is 12 + 12 / 2 = 18 and the baseline 12 + 19 = 31, hence text
// 18,31. For the double horizontal line the middle is 12 + 24 / 2 = 24; its two lines start 4
// above and 2 below that, at 20 and 26, and are 2 pixels thick.
TEST_P(ScreenshotRendering, DrawsTheCellAsTheTerminalShowsIt) {
    const std::string mvg = render_mvg(GetParam().capture);
    // The newlines on both sides force whole lines, so that a match inside a longer line does not
    // pass.
    EXPECT_NE(mvg.find(std::string("\n") + GetParam().wanted + "\n"), std::string::npos) << mvg.substr(0, 1500);
}

// The first cell's pixels are 12 to 23 across and 12 to 35 down.
INSTANTIATE_TEST_SUITE_P(
    Cells, ScreenshotRendering,
    ::testing::Values(
        Rendered{"TrueColourGlyph", "\x1B[38;2;255;255;85m\x1B[48;2;0;0;170mA",
                 "font-weight normal fill #FFFF55 text 18,31 'A'"},
        Rendered{"TrueColourBackground", "\x1B[38;2;255;255;85m\x1B[48;2;0;0;170mA",
                 "fill #0000AA rectangle 12,12 23,35"},
        Rendered{"XtermColourAsItIs", "\x1B[38;5;124mA", "font-weight normal fill #AF0000 text 18,31 'A'"},
        Rendered{"AnsiRedIsPcColour4", "\x1B[31mA", "font-weight normal fill #AA0000 text 18,31 'A'"},
        Rendered{"BoldShowsBright", "\x1B[1;34mA", "font-weight bold fill #5555FF text 18,31 'A'"},
        Rendered{"ReverseBackground", "\x1B[7mA", "fill #AAAAAA rectangle 12,12 23,35"},
        Rendered{"ReverseGlyph", "\x1B[7mA", "font-weight normal fill #000000 text 18,31 'A'"},
        Rendered{"DefaultIsLightGrayOnBlack", "A", "font-weight normal fill #AAAAAA text 18,31 'A'"},
        Rendered{"Underline", "\x1B[4mA", "fill #AAAAAA rectangle 12,33 23,34"},
        Rendered{"QuoteEscaped", "'", "font-weight normal fill #AAAAAA text 18,31 '\\''"},
        Rendered{"SingleVertical", "\u2502", "fill #AAAAAA rectangle 17,12 18,35"},
        Rendered{"DoubleHorizontal", "\u2550",
                 "fill #AAAAAA rectangle 12,20 23,21\nfill #AAAAAA rectangle 12,26 23,27"},
        Rendered{"CornerClosesSingleDownDoubleRight", "\u2552",
                 "fill #AAAAAA rectangle 17,20 18,35\nfill #AAAAAA rectangle 17,20 23,21\n"
                 "fill #AAAAAA rectangle 17,26 23,27"},
        Rendered{"TeeSingleThroughDoubleLeft", "\u2561",
                 "fill #AAAAAA rectangle 17,12 18,35\nfill #AAAAAA rectangle 12,20 18,21\n"
                 "fill #AAAAAA rectangle 12,26 18,27"},
        Rendered{"LineDrawingSet", "\x0Eq\x0F", "fill #AAAAAA rectangle 12,23 23,24"}),
    [](const ::testing::TestParamInfo<Rendered>& rendered) { return std::string(rendered.param.name); });
