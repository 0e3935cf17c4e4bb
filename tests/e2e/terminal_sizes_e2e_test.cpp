// The built tool on terminals of every size: the notice below 80 x 24, the
// image without its blank row on 24 rows, resizes at any moment, and what
// an ending leaves on a terminal too small for the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "endings.h"
#include "keys.h"
#include "messages.h"
#include "support/terminal.h"

using namespace e2e;

namespace {

// ---------------------------------------------------------------- sizes

// The notice as the terminal shows it: its rows joined by spaces, or what is
// wrong with it (a colour, text after a blank row, a visible cursor).
std::string notice_shown(const Capture& c) {
    std::string text;
    bool ended = false;
    for (int row = 0; row < expected::rows; ++row) {
        for (int column = 0; column < expected::columns; ++column) {
            if (!(c.cells[row][column].style == Style{}))
                return "a coloured cell at " + std::to_string(row) + "," + std::to_string(column);
        }
        std::string line = c.text_row(row);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.empty()) {
            ended = true;
            continue;
        }
        if (ended) return "text after a blank row: " + line;
        if (!text.empty()) text += ' ';
        text += line;
    }
    if (c.marked_beyond != 0) return "marks beyond 80 x 25";
    if (c.cursor_visible) return text + " (with the cursor shown)";
    return text;
}

// The notice for the terminal's size now.
std::string notice_for(const Capture& c) {
    return "vokcolor needs a terminal of at least 80 x 24; this one is " + std::to_string(c.width) + " x " +
           std::to_string(c.height) + ". Esc quits.";
}

::testing::AssertionResult shows_notice(const TmuxRun& run) {
    const Capture c = run.wait_for([](const Capture& s) { return notice_shown(s) == notice_for(s); }, patience);
    if (notice_shown(c) == notice_for(c)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen shows: " << notice_shown(c) << "\nwant: " << notice_for(c)
                                         << "\nrow 0: " << c.text_row(0);
}

// On exactly 24 rows the image shows without its row 16, which the editor
// never writes: terminal rows 16 to 23 show image rows 17 to 24.
using oracle::short_rows;
constexpr int left_out = oracle::left_out_row;

// A 24-row capture read back as the 80 x 25 image it shows, the row left
// out filled with what it must hold (blanks in attribute 7).
Capture unmapped(const Capture& c, Mode mode) {
    Capture image = c;
    for (int row = expected::rows - 1; row > left_out; --row) {
        std::copy(std::begin(c.cells[row - 1]), std::end(c.cells[row - 1]), image.cells[row]);
    }
    for (TermCell& cell : image.cells[left_out]) cell = TermCell{U' ', false, style_of(0x07, mode)};
    if (c.cursor_row >= left_out) image.cursor_row = c.cursor_row + 1;
    return image;
}

::testing::AssertionResult shows_on_24_rows(const TmuxRun& run, const expected::Screen& want, Mode mode) {
    auto wrong = [&](const Capture& s) {
        if (s.height != short_rows) return "the terminal is " + std::to_string(s.height) + " rows high\n";
        return differences(unmapped(s, mode), want, mode);
    };
    const Capture c = run.wait_for([&](const Capture& s) { return wrong(s).empty(); }, patience);
    const std::string d = wrong(c);
    if (d.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(rows as the image's) " << d;
}

struct Size {
    int width, height;
};

std::string size_name(const ::testing::TestParamInfo<Size>& p) {
    return std::to_string(p.param.width) + "x" + std::to_string(p.param.height);
}

class SmallTerminal : public TargetDir, public ::testing::WithParamInterface<Size> {};

// Under the notice the user sees nothing of what a key does: only the
// endings that write nothing act, and the rest leave no trace.
TEST_P(SmallTerminal, ShowsOnlyTheNoticeAndDropsWhatItCannotShow) {
    RunOptions options;
    options.width = GetParam().width;
    options.height = GetParam().height;
    TmuxRun run(dir.path(), options);
    ASSERT_TRUE(shows_notice(run));
    Model model;
    run.keys({"Down", "Enter", "NPage", "F10", "M-0", "F2"});
    ASSERT_TRUE(shows_notice(run));
    EXPECT_FALSE(run.wait_exit(300).has_value()) << "a key that writes ended the run under the notice";
    run.resize(expected::columns, expected::rows);
    EXPECT_TRUE(shows(run, model, Mode::xterm256)) << "a key typed under the notice acted";
    run.keys({"Escape"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallTerminal,
                         ::testing::Values(Size{79, 25}, Size{79, 24}, Size{80, 23}, Size{80, 20}, Size{40, 10},
                                           Size{45, 3}, Size{44, 10}, Size{20, 6}, Size{79, 60}, Size{80, 1},
                                           Size{120, 23}),
                         size_name);

// Inside tmux the notice says why a window of 80 x 24 is too small, and how
// to get the row back; where one more row would not be enough, it says
// nothing of tmux.
TEST_F(TargetDir, InsideTmuxTheNoticeNamesTheStatusLineWhereItsRowWouldDo) {
    const struct {
        int columns, rows;
        bool named;
    } cases[] = {{80, 23, true}, {100, 23, true}, {80, 20, false}, {79, 24, false}, {79, 23, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        RunOptions options;
        options.width = c.columns;
        options.height = c.rows;
        options.extra = "TMUX=/tmp/tmux-0/default,1,0";
        TmuxRun run(dir.path(), options);
        std::string want = "vokcolor needs a terminal of at least 80 x 24; this one is " + std::to_string(c.columns) +
                           " x " + std::to_string(c.rows) + ". Esc quits.";
        if (c.named) want += " tmux's status line takes a row; tmux set status off frees it.";
        const Capture shown = run.wait_for([&](const Capture& s) { return notice_shown(s) == want; }, patience);
        EXPECT_EQ(notice_shown(shown), want);
        // Esc ends the run there, writing nothing.
        run.keys({"Escape"});
        EXPECT_EQ(run.wait_exit(patience), 0);
        EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
    }
}

// The endings that write nothing act under the notice.
TEST(SmallTerminalEndings, EscF3AndAlt3EndTheRun) {
    for (const char* key : {"Escape", "F3", "M-3"}) {
        SCOPED_TRACE(key);
        TempDir dir;
        write_bytes(dir.file("vok.exe"), sample_target());
        RunOptions options;
        options.height = 20;
        TmuxRun run(dir.path(), options);
        ASSERT_TRUE(shows_notice(run));
        run.keys({"Down", key});
        EXPECT_EQ(run.wait_exit(patience), 0);
        EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
    }
}

TEST_F(TargetDir, TheImageComesAndGoesWithTheSizeAndKeysWorkThroughout) {
    TmuxRun run(dir.path());
    Model model;
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    press(run, model, {"Down"});
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    run.resize(79, 25);
    ASSERT_TRUE(shows_notice(run));
    run.keys({"Down"});  // unseen, so dropped
    run.resize(80, 23);
    ASSERT_TRUE(shows_notice(run));
    run.keys({"Enter", "Down"});
    run.resize(80, 24);
    ASSERT_TRUE(shows_on_24_rows(run, model.screen(), Mode::xterm256));
    run.resize(80, 25);
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    run.resize(120, 40);
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    EXPECT_EQ(run.capture().marked_beyond, 0);
    press(run, model, {"PPage"});
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    run.resize(80, 25);
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    press(run, model, {"F10"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
}

TEST_F(TargetDir, ALargerTerminalShowsTheImageAtTheTopLeftAndBlanksBeyond) {
    RunOptions options;
    options.width = 132;
    options.height = 43;
    // Something on every cell first, for the tool to clear.
    options.before = "i=0; while [ $i -lt 43 ]; do printf '%0131d\\n' 7; i=$((i+1)); done";
    options.after = print_marker;
    TmuxRun run(dir.path(), options);
    Model model;
    run.wait_for_editor(patience);
    press(run, model, {"Down"});
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    const Capture c = run.capture();
    EXPECT_EQ(c.width, 132);
    EXPECT_EQ(c.height, 43);
    EXPECT_EQ(c.marked_beyond, 0);
    run.keys({"Escape"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    expect_handed_back(run, expected::blank_screen(), Mode::xterm256);
}

TEST_F(TargetDir, ResizesAtAnyMomentEndInTheRightImage) {
    TmuxRun run(dir.path());
    Model model;
    run.wait_for_editor(patience);
    // Keys and resizes interleaved without waiting for the screen, so that
    // resizes land in the middle of frames and of waits alike.
    const Size sizes[] = {{100, 30}, {70, 20}, {80, 25}, {81, 26}, {30, 10}, {80, 25}, {200, 60}, {79, 24}};
    const char* keys[] = {"Down", "NPage", "Enter", "Up", "PPage", "Down", "Enter", "Down"};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        press(run, model, {keys[i]});
        run.resize(sizes[i].width, sizes[i].height);
        press(run, model, {"Down"});
    }
    ASSERT_TRUE(shows_notice(run));
    run.resize(80, 25);
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    run.resize(90, 25);
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    EXPECT_EQ(run.capture().marked_beyond, 0);
    press(run, model, {"F10"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
}

// An ending while the terminal is too small leaves the last image (clipped
// to the terminal), not the notice of a tool that is no longer there.
class EndingWhileSmall : public ::testing::TestWithParam<oracle::Ending> {};

TEST_P(EndingWhileSmall, LeavesTheLastImageNotTheNotice) {
    const oracle::Ending& e = GetParam();
    const bool has_target = e.kind != oracle::EndingKind::failure;
    TempDir dir;
    if (has_target) write_bytes(dir.file("vok.exe"), sample_target());
    RunOptions options;
    options.width = 60;
    options.height = 20;
    options.after = print_marker;
    TmuxRun run(dir.path(), options);
    if (has_target) {
        ASSERT_TRUE(shows_notice(run));
        run.keys({"Down"});
        if (e.kind == oracle::EndingKind::key) {
            run.keys({oracle::tmux_name(e.key)});
        } else {
            send_signal(run, e.signal);
        }
    }
    EXPECT_EQ(run.wait_exit(patience), e.status);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), has_target ? sample_target() : std::vector<std::uint8_t>{});
    EXPECT_EQ(run.stty_after(), run.stty_before());
    const int marker_row = e.message ? 1 : 0;
    const Capture c = run.wait_for(
        [&](const Capture& s) { return s.cells[marker_row][0].ch == static_cast<char32_t>(marker); }, patience);
    std::string rows[20];
    for (std::string& row : rows) row = std::string(80, ' ');
    if (e.message) rows[0].replace(0, std::strlen(e.message), e.message);
    rows[marker_row][0] = marker;
    for (int row = 0; row < 20; ++row) EXPECT_EQ(c.text_row(row), rows[row]) << "row " << row;
    EXPECT_EQ(c.cursor_row, marker_row);
    EXPECT_EQ(c.cursor_column, 1);
    EXPECT_TRUE(c.cursor_visible);
    // the message and the cleared cells in the terminal's own colours
    for (int row = 0; row < 20; ++row) {
        for (int column = 0; column < 60; ++column) {
            EXPECT_TRUE(c.cells[row][column].style == Style{}) << row << "," << column;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EndingWhileSmall,
                         ::testing::Values(oracle::ending("Esc"), oracle::ending("SIGTERM"), oracle::ending("Failure")),
                         [](const ::testing::TestParamInfo<oracle::Ending>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- 24 rows

class ShortTerminal : public TargetDir, public ::testing::WithParamInterface<int> {};

// The size most emulators open at: the whole editor, its chart one row up,
// keys and F10 as on 25 rows, and the image whole again on 25 rows.
TEST_P(ShortTerminal, ShowsTheEditorWithoutItsBlankRow) {
    RunOptions options;
    options.width = GetParam();
    options.height = short_rows;
    options.after = print_marker;
    TmuxRun run(dir.path(), options);
    Model model;
    ASSERT_TRUE(shows_on_24_rows(run, model.screen(), Mode::xterm256));
    EXPECT_EQ(run.capture().text_row(16).substr(0, 10), "[  0][  1]");
    EXPECT_EQ(run.capture().marked_beyond, 0);
    press(run, model, {"Down", "Enter", "NPage", "Enter", "Enter", "Up"});
    ASSERT_TRUE(shows_on_24_rows(run, model.screen(), Mode::xterm256));
    run.resize(GetParam(), expected::rows);
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    press(run, model, {"Down"});
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    run.resize(GetParam(), short_rows);
    ASSERT_TRUE(shows_on_24_rows(run, model.screen(), Mode::xterm256));
    press(run, model, {"PPage", "Enter"});
    ASSERT_TRUE(shows_on_24_rows(run, model.screen(), Mode::xterm256));
    press(run, model, {"F10"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
    expect_handed_back(run, expected::blank_screen(), Mode::xterm256);
}

INSTANTIATE_TEST_SUITE_P(Widths, ShortTerminal, ::testing::Values(80, 120),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "x24"; });

TEST(ShortTerminalFailure, TheMessageAtTheTopLeft) {
    TempDir dir;
    RunOptions options;
    options.height = short_rows;
    options.after = print_marker;
    TmuxRun run(dir.path(), options);
    EXPECT_EQ(run.wait_exit(patience), 1);
    expect_handed_back(run, expected::message_screen(oracle::messages::cannot_find), Mode::xterm256);
}

}  // namespace
