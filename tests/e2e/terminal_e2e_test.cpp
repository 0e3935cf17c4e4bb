// The built tool in real terminals: sizes, signals, locales, terminal types,
// hostile input, and the terminal handed back after every way of ending.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "editor_model.h"
#include "endings.h"
#include "keys.h"
#include "suite_support.h"
#include "tmux_run.h"

using namespace e2e;

namespace {

// Whether the tool, started as TmuxRun starts it, finds a terminfo entry for
// `term`: in the same cleared environment, where only the system's entries
// count. Some (xterm-16color, lpr) come with a package of their own.
bool system_has_terminfo(const std::string& term) {
    return std::system(("env -i PATH=/usr/bin:/bin infocmp " + term + " >/dev/null 2>&1").c_str()) == 0;
}

// The editor's rules, pressed by tmux key names.
struct Model : oracle::EditorModel {
    explicit Model(bool monochrome = false) : EditorModel(monochrome ? oracle::mono_set : oracle::color_set) {}
    Model(const oracle::Bytes& target, bool monochrome)
        : EditorModel(target, monochrome ? oracle::mono_set : oracle::color_set) {}

    void press(const std::string& name) {
        const std::optional<oracle::Key> key = oracle::key_of_tmux_name(name);
        if (key) {
            EditorModel::press(*key);
        } else {
            ADD_FAILURE() << "the model knows no key " << name;
        }
    }
    void press(const std::vector<std::string>& keys) {
        for (const std::string& k : keys) press(k);
    }
};

::testing::AssertionResult shows(const TmuxRun& run, const Model& model, Mode mode) {
    return shows(run, model.screen(), mode);
}

// Presses tmux keys on the terminal and in the model alike.
void press(TmuxRun& run, Model& model, const std::vector<std::string>& keys) {
    run.keys(keys);
    model.press(keys);
}

void send_signal(const TmuxRun& run, int signal) {
    const int pid = run.tool_pid(patience);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, signal), 0);
}

// The state letter of a process in /proc, or 0 when it is gone.
char process_state(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// The script prints this right after the tool ends: a letter that the
// line-drawing set redraws, so a character set left switched on shows too.
constexpr char marker = 'q';
constexpr const char* print_marker = "printf q";

// The terminal as the tool hands it back: the modes it found, `want` on the
// normal screen (attribute 7 in the terminal's own colours), the cursor
// shown where `want` has it, and whatever comes next (the marker) in the
// default colours and character set.
void expect_handed_back(const TmuxRun& run, expected::Screen want, Mode mode) {
    EXPECT_EQ(run.stty_after(), run.stty_before()) << "terminal modes";
    const int row = want.cursor_row;
    const int column = want.cursor_column;
    Capture c = run.wait_for(
        [&](const Capture& s) { return s.cells[row][column].ch == static_cast<char32_t>(marker); }, patience);
    const TermCell& printed = c.cells[row][column];
    EXPECT_EQ(printed.ch, static_cast<char32_t>(marker)) << "the marker printed after the tool";
    EXPECT_FALSE(printed.line_drawing) << "the line-drawing set is still on";
    EXPECT_TRUE(printed.style == Style{}) << "colours or renditions are still on: fg " << printed.style.fg << " bg "
                                          << printed.style.bg << (printed.style.bold ? " bold" : "")
                                          << (printed.style.underline ? " underline" : "")
                                          << (printed.style.reverse ? " reverse" : "")
                                          << (printed.style.blink ? " blink" : "");
    EXPECT_TRUE(c.cursor_visible) << "the cursor is hidden";
    EXPECT_FALSE(c.alternate_screen) << "the alternate screen is on";
    EXPECT_EQ(c.cursor_row, row);
    EXPECT_EQ(c.cursor_column, column + 1);
    EXPECT_EQ(c.marked_beyond, 0);
    // The rest is the tool's last image.
    c.cells[row][column] = TermCell{U' ', false, last_image_style_of(want.cells[row][column].attribute, mode)};
    c.cursor_column = column;
    EXPECT_EQ(last_image_differences(c, want, mode), "") << "the last image";
}

struct TargetDir : ::testing::Test {
    TempDir dir;
    void SetUp() override { write_bytes(dir.file("vok.exe"), sample_target()); }
};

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

// Test names from the cases' own.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& p) {
    return p.param.name;
}

class SmallTerminal : public TargetDir, public ::testing::WithParamInterface<Size> {};

TEST_P(SmallTerminal, ShowsOnlyTheNoticeAndKeysStillWork) {
    RunOptions options;
    options.width = GetParam().width;
    options.height = GetParam().height;
    TmuxRun run(dir.path(), options);
    ASSERT_TRUE(shows_notice(run));
    Model model;
    press(run, model, {"Down", "Enter", "NPage"});
    ASSERT_TRUE(shows_notice(run));
    run.resize(expected::columns, expected::rows);
    EXPECT_TRUE(shows(run, model, Mode::xterm256));
    run.keys({"Escape"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallTerminal,
                         ::testing::Values(Size{79, 25}, Size{79, 24}, Size{80, 23}, Size{40, 10}, Size{45, 3},
                                           Size{44, 10}, Size{20, 6}, Size{79, 60}, Size{80, 1}, Size{120, 23}),
                         size_name);

TEST_F(TargetDir, TheImageComesAndGoesWithTheSizeAndKeysWorkThroughout) {
    TmuxRun run(dir.path());
    Model model;
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    run.resize(79, 25);
    ASSERT_TRUE(shows_notice(run));
    press(run, model, {"Down"});
    run.resize(80, 23);
    ASSERT_TRUE(shows_notice(run));
    press(run, model, {"Enter", "Down"});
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
    expect_handed_back(run, expected::message_screen("Cannot find vok.exe"), Mode::xterm256);
}

// ---------------------------------------------------------------- scrollback

// What the user had on the screen goes up into the scrollback before the
// first image, and is still there when the tool has ended, whichever way.
struct Scrollback {
    const char* name;
    bool has_target;
    int width, height;
    bool scroll_on_clear = false;
};

class KeepsTheScreen : public ::testing::TestWithParam<Scrollback> {};

TEST_P(KeepsTheScreen, LinesPrintedBeforeAreInTheScrollbackAfter) {
    const Scrollback& p = GetParam();
    TempDir dir;
    if (p.has_target) write_bytes(dir.file("vok.exe"), sample_target());
    RunOptions options;
    options.width = p.width;
    options.height = p.height;
    options.history = 1000;
    options.scroll_on_clear = p.scroll_on_clear;
    // Fewer lines than the screen has rows: the prompt's screen, not one
    // already scrolled.
    options.before = "i=1; while [ $i -le 5 ]; do echo \"line $i before\"; i=$((i+1)); done";
    TmuxRun run(dir.path(), options);
    if (p.has_target) {
        // the first image: the editor, or the notice
        run.wait_for([](const Capture& c) { return c.text_row(0).rfind("╒", 0) == 0 || c.text_row(0).rfind("vokcolor", 0) == 0; },
                     patience);
        run.keys({"Down", "Escape"});
    }
    EXPECT_EQ(run.wait_exit(patience), p.has_target ? 0 : 1);
    const std::string history = run.scrollback_text();
    const std::string lines = "line 1 before\nline 2 before\nline 3 before\nline 4 before\nline 5 before\n";
    const std::size_t first = history.find(lines);
    ASSERT_NE(first, std::string::npos) << history;
    // Nothing of the tool's own came before them, nor overwrote them; nor,
    // where the terminal keeps what is erased, after them: its repaints are
    // not the user's lines.
    EXPECT_EQ(history.substr(0, first).find_first_not_of('\n'), std::string::npos) << history;
    EXPECT_EQ(history.substr(first + lines.size()).find_first_not_of('\n'), std::string::npos) << history;
    // And the screen itself no longer shows them.
    const Capture c = run.capture();
    for (int row = 0; row < std::min(p.height, expected::rows); ++row) {
        EXPECT_EQ(c.text_row(row).find("before"), std::string::npos) << row << ": " << c.text_row(row);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, KeepsTheScreen,
                         ::testing::Values(Scrollback{"Esc", true, 80, 25}, Scrollback{"Failure", false, 80, 25},
                                           Scrollback{"EscOn24Rows", true, 80, 24},
                                           Scrollback{"EscOnTheNotice", true, 60, 20},
                                           Scrollback{"EscOnALargeTerminal", true, 132, 43},
                                           Scrollback{"EscWhereErasingKeepsTheScreen", true, 80, 25, true},
                                           Scrollback{"FailureWhereErasingKeepsTheScreen", false, 80, 25, true}),
                         case_name<Scrollback>);

// ---------------------------------------------------------------- endings

// Each ending of the oracle's table, on a colour terminal and a monochrome
// one, and the other forms a terminal has for some of them.
struct EndingRun {
    std::string name;
    oracle::Ending ending;
    const char* term;
    std::function<void(TmuxRun&)> how;  // empty: the plain way
    bool check_screen = true;
};

void PrintTo(const EndingRun& r, std::ostream* os) { *os << r.name; }

class EveryEnding : public ::testing::TestWithParam<EndingRun> {};

// After edits, each way out: the status, the target written only by F10
// (its mode and owner kept in every case), the terminal exactly as it was
// found, and the last image.
TEST_P(EveryEnding, DoesWhatTheTableOfEndingsSays) {
    const EndingRun& r = GetParam();
    const oracle::Ending& e = r.ending;
    const bool has_target = e.kind != oracle::EndingKind::failure;
    const Mode mode = std::string(r.term) == "vt100" ? Mode::mono : Mode::xterm256;
    TempDir dir;
    const std::string target = dir.file("vok.exe");
    const oracle::Bytes original = oracle::make_target(60000, oracle::default_slots[oracle::mono_set],
                                                       oracle::default_slots[oracle::color_set]);
    if (has_target) {
        write_bytes(target, original);
        chmod(target.c_str(), 0640);
        ASSERT_TRUE(owned_by_nobody_if_root(target));
    }
    const EntryState before = entry_state(target);
    RunOptions options;
    options.term = r.term;
    options.after = print_marker;
    TmuxRun run(dir.path(), options);
    Model model(original, mode == Mode::mono);
    if (has_target) {
        run.wait_for_editor(patience);
        press(run, model, {"Down", "F2", "Down", "Enter", "NPage", "Enter", "Up"});
        ASSERT_TRUE(shows(run, model, mode));
        EXPECT_FALSE(run.capture().alternate_screen);
        // Mouse reports where the entry has kmous (vt100's has none).
        const TmuxRun::MouseFlags flags = run.mouse_flags();
        EXPECT_EQ(flags.any, mode != Mode::mono);
        EXPECT_EQ(flags.sgr, mode != Mode::mono);
        if (r.how) {
            r.how(run);
        } else if (e.kind == oracle::EndingKind::key) {
            run.keys({oracle::tmux_name(e.key)});
        } else {
            send_signal(run, e.signal);
        }
        if (e.kind == oracle::EndingKind::key) model.EditorModel::press(e.key);
    }
    EXPECT_EQ(run.wait_exit(patience), e.status);
    const EntryState after = entry_state(target);
    EXPECT_EQ(describe(after), describe(before)) << "kind, mode, owner or length";
    EXPECT_TRUE(after.bytes == (has_target ? model.written() : before.bytes))
        << (e.writes ? "not the edits F10 writes" : "the target changed");
    if (!e.restores_modes) return;
    const TmuxRun::MouseFlags flags = run.mouse_flags();
    EXPECT_FALSE(flags.any || flags.sgr) << "mouse reports left on";
    if (r.check_screen && e.hands_back) {
        expect_handed_back(run, e.message ? expected::message_screen(e.message) : expected::blank_screen(), mode);
    } else {
        EXPECT_EQ(run.stty_after(), run.stty_before());
    }
}

std::vector<EndingRun> ending_runs() {
    std::vector<EndingRun> runs;
    for (const oracle::Ending& e : oracle::endings()) {
        if (!e.common) continue;
        runs.push_back({e.name, e, "xterm-256color", {}});
        runs.push_back({std::string("Monochrome") + e.name, e, "vt100", {}});
    }
    const auto typed = [](const char* bytes) { return [bytes](TmuxRun& r) { r.type(bytes); }; };
    const oracle::Ending& f3 = oracle::ending("F3");
    const oracle::Ending& f10 = oracle::ending("F10");
    runs.push_back({"F3AsSs3", f3, "xterm-256color", typed("\x1bOR")});
    runs.push_back({"F3AsCsiTilde", f3, "xterm-256color", typed("\x1b[13~")});
    runs.push_back({"F3AsLinuxConsole", f3, "xterm-256color", typed("\x1b[[C")});
    runs.push_back({"F10AsCsiTilde", f10, "xterm-256color", typed("\x1b[21~")});
    runs.push_back({"CtrlC", oracle::ending("SIGINT"), "xterm-256color", [](TmuxRun& r) { r.keys({"C-c"}); }});
    // Esc alone, then "[Bq" after a pause: Esc has ended the run, the rest
    // is not Down. The echo of "[Bq" by the shell afterwards spoils the
    // screen, which the plain Esc case checks.
    runs.push_back({"LoneEscThenBracketLater", oracle::ending("Esc"), "xterm-256color",
                    [](TmuxRun& r) {
                        r.type("\x1b");
                        // The pause that makes it lone starts once the tool has the byte.
                        wait_until([&] { return r.input_pending() == 0; });
                        sleep_ms(250);
                        r.type("[Bq");
                    },
                    false});
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Endings, EveryEnding, ::testing::ValuesIn(ending_runs()),
                         [](const ::testing::TestParamInfo<EndingRun>& p) { return p.param.name; });

TEST_F(TargetDir, AHangupOfTheTerminalItselfEndsTheRunWritingNothing) {
    TmuxRun run(dir.path());
    Model model;
    run.wait_for_editor(patience);
    press(run, model, {"Down", "Down"});
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    const int pid = run.tool_pid(patience);
    ASSERT_GT(pid, 0);
    run.hang_up();
    // Gone, or a zombie nobody reaps: either way it has stopped running.
    EXPECT_TRUE(wait_until([&] {
        const char state = process_state(pid);
        return state == 0 || state == 'Z';
    })) << "the tool still runs after the hangup, state " << process_state(pid);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
}

// ---------------------------------------------------------------- suspend

bool stopped_line_shown(const Capture& c) {
    for (int row = 0; row < expected::rows; ++row) {
        if (c.text_row(row).find("Stopped") != std::string::npos) return true;
    }
    return false;
}

// The shell's report of the stopped job, seen from the shell's side.
void expect_stopped_at_the_prompt(const TmuxRun& run, int pid) {
    const Capture c = run.wait_for([](const Capture& s) { return stopped_line_shown(s); }, patience);
    ASSERT_TRUE(stopped_line_shown(c)) << "no job report; row 24: " << c.text_row(24);
    EXPECT_EQ(process_state(pid), 'T');
    EXPECT_TRUE(c.cursor_visible);
    // The shell writes below the image, not over it.
    EXPECT_EQ(c.cursor_row, expected::rows - 1);
    for (int row = 0; row < expected::rows; ++row) {
        if (c.text_row(row).find("Stopped") == std::string::npos) continue;
        for (int column = 0; column < 10; ++column)
            EXPECT_TRUE(c.cells[row][column].style == Style{}) << "job report cell " << row << "," << column;
    }
}

TEST_F(TargetDir, CtrlZStopsWithTheTerminalRestoredAndFgGoesOnWhereItWas) {
    RunOptions options;
    options.job_control = true;
    TmuxRun run(dir.path(), options);
    Model model;
    run.wait_for_editor(patience);
    press(run, model, {"Down", "Enter", "PPage"});
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    const int pid = run.tool_pid(patience);
    ASSERT_GT(pid, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("suspension " + std::to_string(round + 1));
        run.keys({"C-z"});
        expect_stopped_at_the_prompt(run, pid);
        EXPECT_EQ(run.terminal_modes(), run.stty_before()) << "the modes while stopped";
        run.keys({"fg", "Enter"});
        // The whole screen: the shell's lines are painted over too.
        ASSERT_TRUE(shows(run, model, Mode::xterm256));
        press(run, model, {"Down", "Enter"});
        ASSERT_TRUE(shows(run, model, Mode::xterm256));
    }
    press(run, model, {"F10"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
    EXPECT_EQ(run.stty_after(), run.stty_before());
}

// SIGSTOP cannot be caught: the tool learns of it only from SIGCONT, after
// a shell may have put its own modes back (as some do for a stopped job).
TEST_F(TargetDir, AStopFromOutsideAndAShellThatResetsTheModesLeaveTheToolWorking) {
    RunOptions options;
    options.job_control = true;
    TmuxRun run(dir.path(), options);
    Model model;
    run.wait_for_editor(patience);
    press(run, model, {"Down"});
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    // To the whole job, as `kill -STOP %1` sends it: the shell then sees it stop.
    const int pid = run.tool_pid(patience);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(-getpgid(pid), SIGSTOP), 0);
    const Capture c = run.wait_for([](const Capture& s) { return stopped_line_shown(s); }, patience);
    ASSERT_TRUE(stopped_line_shown(c));
    run.set_terminal_modes(run.stty_before());
    run.keys({"fg", "Enter"});
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    press(run, model, {"Down", "Enter", "Down"});
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    press(run, model, {"F10"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
    EXPECT_EQ(run.stty_after(), run.stty_before());
}

// ---------------------------------------------------------------- locales

// Cells that do not show `want` as a terminal without UTF-8 must: ASCII as
// itself, each frame character as its line-drawing letter, never anything else.
std::string narrow_differences(const Capture& got, const expected::Screen& want, Mode mode) {
    std::string out;
    int found = 0;
    for (int row = 0; row < expected::rows; ++row) {
        for (int column = 0; column < expected::columns; ++column) {
            const expected::Cell& w = want.cells[row][column];
            const TermCell& g = got.cells[row][column];
            // Each frame character as the letter of the terminal's
            // line-drawing set (single lines only).
            const char letter = oracle::line_drawing_letter(w.character);
            const bool want_drawing = letter != 0;
            const char want_ch = want_drawing ? letter : static_cast<char>(w.character == 0 ? ' ' : w.character);
            // Outside the set's graphics a character looks the same in both sets.
            const bool graphic = g.line_drawing && oracle::line_drawing_glyph(g.ch) != g.ch;
            const bool same = g.ch == static_cast<char32_t>(want_ch) && graphic == want_drawing &&
                              g.style == style_of(w.attribute, mode);
            if (!same && ++found <= 12) {
                out += std::to_string(row) + "," + std::to_string(column) + ": got U+" +
                       std::to_string(static_cast<unsigned>(g.ch)) + (graphic ? " (line drawing)" : "") +
                       ", want '" + want_ch + "'" + (want_drawing ? " (line drawing)" : "") + "\n";
            }
        }
    }
    if (found > 12) out += "... " + std::to_string(found - 12) + " more cells differ\n";
    return out;
}

struct Locale {
    const char* name;
    const char* lang;
    const char* extra;
    bool utf8;
};

class Locales : public TargetDir, public ::testing::WithParamInterface<Locale> {};

TEST_P(Locales, FramesAreTheLocalesLineDrawingCharacters) {
    const Locale& l = GetParam();
    RunOptions options;
    options.lang = l.lang;
    options.extra = l.extra;
    options.after = print_marker;
    TmuxRun run(dir.path(), options);
    Model model;
    auto check = [&] {
        const expected::Screen want = model.screen();
        auto diff = [&](const Capture& s) {
            return l.utf8 ? differences(s, want, Mode::xterm256) : narrow_differences(s, want, Mode::xterm256);
        };
        const Capture c = run.wait_for([&](const Capture& s) { return diff(s).empty(); }, patience);
        EXPECT_EQ(diff(c), "");
        // Never a question mark for a glyph, nor a byte the terminal cannot show.
        for (int row = 0; row < expected::rows; ++row) {
            for (int column = 0; column < expected::columns; ++column) {
                const char32_t ch = c.cells[row][column].ch;
                EXPECT_NE(ch, U'?') << row << "," << column;
                if (!l.utf8) {
                    EXPECT_LT(ch, 0x7Fu) << row << "," << column;
                }
                EXPECT_GE(ch, 0x20u) << row << "," << column;
            }
        }
        if (l.utf8) {
            EXPECT_EQ(c.text_row(0).rfind("╒═══════╡ S", 0), 0u) << c.text_row(0);
            EXPECT_EQ(c.cells[1][0].ch, U'│');
        } else {
            EXPECT_TRUE(c.cells[0][0].line_drawing);
            EXPECT_EQ(c.cells[0][0].ch, U'l');
        }
    };
    run.wait_for_editor(patience);
    check();
    press(run, model, {"Down", "Enter", "NPage", "Enter", "Enter", "Enter", "Up"});
    check();
    run.keys({"Escape"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    expect_handed_back(run, expected::blank_screen(), Mode::xterm256);
}

INSTANTIATE_TEST_SUITE_P(Locales, Locales,
                         ::testing::Values(Locale{"Utf8", "C.UTF-8", "", true}, Locale{"Unset", "", "", false},
                                           Locale{"C", "C", "", false}, Locale{"Posix", "POSIX", "", false},
                                           Locale{"LcAllOverridesLang", "C.UTF-8", "LC_ALL=C", false},
                                           Locale{"LcCtypeOverridesLang", "C", "LC_CTYPE=C.UTF-8", true}),
                         case_name<Locale>);

// ---------------------------------------------------------------- terminal types

struct TermType {
    const char* name;
    const char* term;
    const char* colorterm;
    Mode mode;
};

class TerminalTypes : public TargetDir, public ::testing::WithParamInterface<TermType> {};

TEST_P(TerminalTypes, ShowTheColoursOfTheirKind) {
    const TermType& t = GetParam();
    if (std::string(t.term) != "vokcolor-unknown-terminal" && !system_has_terminfo(t.term))
        GTEST_SKIP() << "terminfo has no entry for " << t.term << " (Debian: ncurses-term)";
    RunOptions options;
    options.term = t.term;
    options.colorterm = t.colorterm;
    TmuxRun run(dir.path(), options);
    Model model(t.mode == Mode::mono);
    run.wait_for_editor(patience);
    ASSERT_TRUE(shows(run, model, t.mode));
    // Changed runs only, from here on: each must come out in the same colours.
    for (const char* key : {"Down", "NPage", "Enter", "PPage", "Enter", "Up", "F2", "Down"}) {
        press(run, model, {key});
        ASSERT_TRUE(shows(run, model, t.mode)) << "after " << key;
    }
    press(run, model, {"F10"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalTypes,
    ::testing::Values(TermType{"Xterm256", "xterm-256color", "", Mode::xterm256},
                      TermType{"Tmux256", "tmux-256color", "", Mode::xterm256},
                      TermType{"Xterm16", "xterm-16color", "", Mode::ansi16},
                      TermType{"Screen8", "screen", "", Mode::ansi8},
                      TermType{"LinuxConsole8", "linux", "", Mode::ansi8},
                      TermType{"Truecolor", "xterm-256color", "truecolor", Mode::truecolor},
                      TermType{"Truecolor24bitOnScreen", "screen", "24bit", Mode::truecolor},
                      TermType{"UnknownIsAnsi8", "vokcolor-unknown-terminal", "", Mode::ansi8},
                      TermType{"Vt100Monochrome", "vt100", "", Mode::mono},
                      // Emulators export COLORTERM to every program: it never
                      // makes a monochrome entry a colour one.
                      TermType{"Vt100TruecolorStaysMonochrome", "vt100", "truecolor", Mode::mono},
                      TermType{"XtermTruecolor", "xterm", "truecolor", Mode::truecolor},
                      TermType{"UnknownTruecolor", "vokcolor-unknown-terminal", "truecolor", Mode::truecolor}),
    case_name<TermType>);

// ---------------------------------------------------------------- hostile input

struct Hostile {
    const char* name;
    std::vector<std::string> keys;  // tmux key names, or
    std::string bytes;              // bytes typed as they are
};

std::string all_high_bytes() {
    std::string s;
    for (int b = 0x80; b <= 0xFF; ++b) s += static_cast<char>(b);
    return s;
}

std::string long_paste() {
    std::string s;
    for (int i = 0; i < 60; ++i) s += "A pasted line of text, with punctuation ~!@#$%^&*()_+{}|:\"<>?` and digits. ";
    return s;
}

// Inputs the editor has no use for; none may end the run or change a field.
const std::vector<Hostile>& hostile_inputs() {
    static const std::vector<Hostile> inputs = {
        {"AltLetters", {"M-a", "M-x", "M-Q", "M-0", "M-="}, ""},
        {"AltKeys", {"M-Up", "M-F3", "M-F10", "M-Escape", "M-Enter"}, ""},
        {"CtrlArrows", {"C-Up", "C-Down", "C-Left", "C-Right"}, ""},
        {"CtrlArrowsRxvt", {}, "\x1bOa\x1bOb\x1bOc\x1bOd"},
        {"ShiftFKeys", {"S-F1", "S-F2", "S-F3", "S-F10", "S-F12"}, ""},
        {"ShiftFKeysAsSent", {}, "\x1b[1;2P\x1b[1;2R\x1b[13;2~\x1b[21;2~\x1b[24;2~\x1b[13$\x1b[21^"},
        {"CtrlFKeys", {"C-F3", "C-F10", "C-F2"}, ""},
        {"HomeEndInsertDelete", {"Home", "End", "IC", "DC"}, ""},
        {"HomeEndOtherForms", {}, "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1b[2~\x1b[3~"},
        {"F11F12", {"F11", "F12"}, ""},
        {"OtherFKeys", {"F1", "F4", "F5", "F6", "F7", "F8", "F9"}, ""},
        {"LeftRightTabBackspace", {"Left", "Right", "Tab", "BTab", "BSpace"}, ""},
        {"CtrlLetters", {"C-a", "C-b", "C-d", "C-o", "C-q", "C-s", "C-v", "C-w", "C-u", "C-r", "C-\\"}, ""},
        {"Nul", {}, std::string(1, '\0')},
        {"PastedText", {}, "The quick brown fox jumps over the lazy dog 0123456789 ,./;'[]\\-=`~!@#$%^&*()_+{}|:\"<>?"},
        {"LongPaste", {}, long_paste()},
        {"BracketedPaste", {}, "\x1b[200~pasted, with brackets\x1b[201~"},
        // Mouse reports that are no press on the chart or a field, and no
        // notch: the frame, the right button, releases, the wheel sideways,
        // motion, beyond the image.
        {"MouseX10", {}, "\x1b[M !!\x1b[M#\x7f\x7f\x1b[M\"++\x1b[Mb++"},
        {"MouseX10HighCoordinates", {}, "\x1b[M \xff\xfe\x1b[M#\xc3\xa9"},
        {"MouseSgr", {}, "\x1b[<0;39;5M\x1b[<0;39;5m\x1b[<64;200;100M\x1b[<35;1;1M\x1b[<1;30;20M\x1b[<0;5;14M"},
        {"MouseUrxvt", {}, "\x1b[32;10;5M"},
        {"FocusEvents", {}, "\x1b[I\x1b[O"},
        {"TerminalReports", {}, "\x1b[?1;2c\x1b[12;40R\x1b[>0;95;0c\x1b]11;rgb:0000/0000/0000\x07\x1bP1$r0m\x1b\\"},
        {"LongGarbageSequence", {}, "\x1b[" + std::string(40, '1') + ";" + std::string(40, '2') + "~"},
        {"EscEsc", {}, "\x1b\x1b[A\x1b\x1bOB"},
        {"HighBytes", {}, all_high_bytes()},
        {"Utf8Characters", {}, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xe2\x95\x90\xc2\xa0"},
        {"BrokenUtf8", {}, "\xc3\x28\xe2\x82\xf0\x9f\x98\xed\xa0\x80\xc0\xaf"},
        {"AltHighByte", {}, "\x1b\xc3\xa9\x1b\xff"},
    };
    return inputs;
}

void type_input(TmuxRun& run, const Hostile& h) {
    if (!h.keys.empty()) run.keys(h.keys);
    if (!h.bytes.empty()) run.type(h.bytes);
}

class HostileInput : public TargetDir, public ::testing::WithParamInterface<Locale> {};

// Each input, then Down: the screen must show exactly one more step of the
// field, so the input itself did nothing and swallowed nothing.
TEST_P(HostileInput, EachDoesNothingAndTheNextKeyStillCounts) {
    RunOptions options;
    options.lang = GetParam().lang;
    TmuxRun run(dir.path(), options);
    Model model;
    run.wait_for_editor(patience);
    press(run, model, {"Enter"});
    const auto matches = [&](const Capture& s) {
        return GetParam().utf8 ? differences(s, model.screen(), Mode::xterm256)
                               : narrow_differences(s, model.screen(), Mode::xterm256);
    };
    for (const Hostile& h : hostile_inputs()) {
        SCOPED_TRACE(h.name);
        type_input(run, h);
        press(run, model, {"Down"});
        const Capture c = run.wait_for([&](const Capture& s) { return matches(s).empty(); }, patience);
        ASSERT_EQ(matches(c), "");
    }
    run.keys({"Escape"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
}

// All of it at once, with editing keys among it: nothing is lost, and the
// keys count in the order typed.
TEST_P(HostileInput, TypedAheadInOneBurstNothingIsLost) {
    RunOptions options;
    options.lang = GetParam().lang;
    TmuxRun run(dir.path(), options);
    Model model;
    run.wait_for_editor(patience);
    std::string burst;
    for (const Hostile& h : hostile_inputs()) {
        if (h.keys.empty()) burst += h.bytes;
    }
    const std::string down = oracle::xterm_bytes(oracle::Key::down), enter = oracle::xterm_bytes(oracle::Key::enter);
    burst += down + down + enter + down;
    burst += all_high_bytes() + "\x1bOB" + "\x1b[1;5A" + "\x1b[6~" + "\x1b[M !!" + "\n" + "\x1b[A";
    run.type(burst);
    model.press({"Down", "Down", "Enter", "Down", "Down", "NPage", "Enter", "Up"});
    const auto matches = [&](const Capture& s) {
        return GetParam().utf8 ? differences(s, model.screen(), Mode::xterm256)
                               : narrow_differences(s, model.screen(), Mode::xterm256);
    };
    const Capture c = run.wait_for([&](const Capture& s) { return matches(s).empty(); }, patience);
    ASSERT_EQ(matches(c), "");
    press(run, model, {"F10"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
}

INSTANTIATE_TEST_SUITE_P(Locales, HostileInput,
                         ::testing::Values(Locale{"Utf8", "C.UTF-8", "", true}, Locale{"C", "", "", false}),
                         case_name<Locale>);

// Other forms of the keys the editor uses: each is exactly that key.
TEST_F(TargetDir, EachFormOfAKeyIsThatKey) {
    struct Form {
        const char* bytes;
        const char* key;
    };
    const Form forms[] = {
        {"\x1b[B", "Down"},   {"\x1bOB", "Down"},   {"\x1b[A", "Up"},      {"\x1bOA", "Up"},
        {"\x1b[6~", "NPage"}, {"\x1b[5~", "PPage"}, {"\r", "Enter"},       {"\n", "Enter"},
        {"\x1bOM", "Enter"},  {"\x1b[B", "Down"},   {"\x1bOQ", "F2"},      {"\x1b[A", "Up"},
        {"\x1b[12~", "F2"},   {"\x1b[6~", "NPage"}, {"\x1b[[B", "F2"},     {"\x1b[1;1B", "Down"},
    };
    TmuxRun run(dir.path());
    Model model;
    run.wait_for_editor(patience);
    for (const Form& f : forms) {
        SCOPED_TRACE(f.key);
        run.type(f.bytes);
        model.press(f.key);
        ASSERT_TRUE(shows(run, model, Mode::xterm256));
    }
    run.keys({"Escape"});
    EXPECT_EQ(run.wait_exit(patience), 0);
}

// ---------------------------------------------------------------- no terminal

// The one line on standard error, the status, and no file touched.
struct Refusal {
    const char* name;
    std::string term;
    std::string extra;
    std::string runner;
    std::string redirect;
    const char* reason_mentions;
};

class UnusableTerminal : public TargetDir, public ::testing::WithParamInterface<Refusal> {};

TEST_P(UnusableTerminal, OneLineOnStandardErrorStatusOneAndNoFileOpened) {
    const Refusal& r = GetParam();
    if (!r.term.empty() && !system_has_terminfo(r.term))
        GTEST_SKIP() << "terminfo has no entry for " << r.term << " (Debian: ncurses-term)";
    FileWatch watch(dir.path(), "vok.exe");
    RunOptions options;
    options.term = r.term;
    options.extra = r.extra;
    options.runner = r.runner;
    options.stdin_from = r.redirect + " 2>.stderr";
    TmuxRun run(dir.path(), options);
    EXPECT_EQ(run.wait_exit(patience), 1);
    const std::string err = slurp(dir.file(".stderr"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("vokcolor: ", 0), 0u) << err;
    EXPECT_GT(err.size(), std::strlen("vokcolor: \n")) << err;
    EXPECT_NE(err.find(r.reason_mentions), std::string::npos) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(slurp(dir.file(".stdout")), "");
    EXPECT_EQ(watch.events(), "");  // before the check below opens it
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
    EXPECT_EQ(run.stty_after(), run.stty_before());
    // Nothing drawn on the terminal either.
    const Capture c = run.capture();
    for (int row = 0; row < expected::rows; ++row) EXPECT_EQ(c.text_row(row), std::string(80, ' ')) << row;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, UnusableTerminal,
    ::testing::Values(
        Refusal{"NoControllingTerminal", "xterm-256color", "", "setsid -w", "</dev/null >.stdout", "terminal"},
        Refusal{"NoControllingTerminalTermUnset", "", "", "setsid -w", "</dev/null >.stdout", "TERM"},
        Refusal{"TermDumb", "dumb", "", "", ">.stdout", "dumb"},
        Refusal{"TermUnset", "", "", "", ">.stdout", "TERM"},
        Refusal{"TermEmpty", "", "TERM=", "", ">.stdout", "TERM"},
        Refusal{"Hardcopy", "lpr", "", "", ">.stdout", "lpr"}),
    case_name<Refusal>);

}  // namespace
