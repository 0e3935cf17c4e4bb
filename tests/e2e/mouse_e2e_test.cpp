// The mouse in a real terminal: reports sent as the terminal sends them
// (tmux send-keys -H), the editor's answer against the model, and the pane's
// mouse modes while the editor runs and after every way of ending.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editor_model.h"
#include "messages.h"
#include "pointer_rules.h"
#include "pty_run.h"
#include "support/suite.h"
#include "terminal_model.h"
#include "support/terminal.h"
#include "tmux_run.h"

using namespace e2e;

namespace {

// A press and release of the left button at a terminal cell (from 0), or
// one notch of the wheel there, in the SGR form.
std::string sgr(int code, int row, int column, char final_byte) {
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(column + 1) + ";" + std::to_string(row + 1) +
           final_byte;
}
std::string click(int row, int column) { return sgr(0, row, column, 'M') + sgr(0, row, column, 'm'); }
std::string notch(bool up, int row = 20, int column = 40) { return sgr(up ? 64 : 65, row, column, 'M'); }

::testing::AssertionResult reporting(const TmuxRun& run, bool on) {
    TmuxRun::MouseFlags flags{};
    const bool reached = run.wait_until([&] {
        flags = run.mouse_flags();
        return flags.any == on && flags.sgr == on;
    }, patience);
    if (reached) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "mouse_any_flag " << flags.any << ", mouse_sgr_flag " << flags.sgr
                                         << ", want " << on;
}

// The colour set as the file holds it and as the model would write it.
::testing::AssertionResult wrote(const std::string& path, const oracle::EditorModel& model) {
    const oracle::Bytes got = read_bytes(path);
    const oracle::Bytes want = model.written();
    if (got == want) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    for (int set = 0; set < 2; ++set) {
        const oracle::Slots g = oracle::set_in(got, set), w = oracle::set_in(want, set);
        failure << "set " << set << ":";
        for (int i = 0; i < oracle::slot_count; ++i) failure << " " << g.words[i] << "/" << w.words[i];
        failure << "\n";
    }
    return failure << (got.size() == want.size() ? "" : "lengths differ");
}

// F10 on the terminal and in the model: the run ends well, the file holds
// what the model would write.
void end_with_f10(TmuxRun& run, oracle::EditorModel& model, const std::string& target) {
    run.keys({"F10"});
    model.press(oracle::Key::f10);
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_TRUE(wrote(target, model));
}

// The run on a terminal of the test's own comes to show `want`, or the
// cells that differ.
::testing::AssertionResult pty_shows(PtyRun& run, const expected::Screen& want, bool last_image = false) {
    oracle::Presentation presentation;
    presentation.last_image = last_image;
    std::string wrong;
    const bool shown = run.read_until([&](const std::string& output) {
        oracle::Terminal t;
        t.feed(output);
        wrong = oracle::shown_differences(t, want, presentation);
        // The start pushes the terminal's blank screen up, and nothing else.
        const std::string scrolled = "the terminal scrolled\n";
        bool blank = true;
        for (const auto& line : t.scrollback()) {
            for (const oracle::Cell& cell : line) blank = blank && cell.ch == U' ';
        }
        if (blank && wrong.rfind(scrolled, 0) == 0) wrong.erase(0, scrolled.size());
        return wrong.empty();
    }, patience);
    if (shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong;
}

std::uint64_t now_ms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Past this, a second half may come after the tool has given up on the
// first: less than its wait, by a margin for the clocks' milliseconds.
constexpr std::uint64_t follows_in_time_ms = 40;

// The first `cut` bytes of `report`, then, once the tool has read them and
// gone to sleep waiting for more, the rest: two reads of the real tool. True
// where the rest surely came within the tool's wait; false where the machine
// let more time pass between the two, when the tool rightly gives the first
// part up.
bool type_in_two_reads(const PtyRun& run, const std::string& report, std::size_t cut) {
    run.type(report.substr(0, cut));
    const std::uint64_t typed = now_ms();
    std::uint64_t unsure = typed;  // the tool's wait began after this
    for (;;) {
        const std::uint64_t looked = now_ms();
        if (run.waiting_input() == 0 && process_state(run.pid()) == 'S') break;
        unsure = looked;
        if (looked - typed > static_cast<std::uint64_t>(patience)) return false;
        usleep(200);
    }
    run.type(report.substr(cut));
    return now_ms() - unsure < follows_in_time_ms;
}

struct MouseDir : ::testing::Test {
    TempDir dir;
    void SetUp() override { write_bytes(dir.file("vok.exe"), sample_target()); }
};

}  // namespace

TEST_F(MouseDir, ChartCellLabelRegionAndWheelAsTheModelHasThem) {
    TmuxRun run(dir.path());
    oracle::EditorModel model;
    run.wait_for_editor(patience);
    ASSERT_TRUE(reporting(run, true));
    const auto act = [&](const std::string& bytes, const std::function<void()>& in_model) {
        run.type(bytes);
        in_model();
        return shows(run, model.screen());
    };
    // A chart cell: Help screen takes 66 (row 21, the third label).
    EXPECT_TRUE(act(click(21, 12), [&] { model.press_at(21, 12); }));
    // Text Area by its label, then a value from the last chart row.
    EXPECT_TRUE(act(click(14, 54), [&] { model.press_at(14, 54); }));
    EXPECT_TRUE(act(click(24, 79), [&] { model.press_at(24, 79); }));
    // Warning Messages by its region, the wheel down twice and up once.
    EXPECT_TRUE(act(click(9, 60), [&] { model.press_at(9, 60); }));
    EXPECT_TRUE(act(notch(false) + notch(false) + notch(true), [&] {
        model.turn_wheel(false);
        model.turn_wheel(false);
        model.turn_wheel(true);
    }));
    // Field 0's region is the whole left panel; Mode/Information by its name.
    EXPECT_TRUE(act(click(3, 30), [&] { model.press_at(3, 30); }));
    EXPECT_TRUE(act(notch(true) + click(14, 60), [&] {
        model.turn_wheel(true);
        model.press_at(14, 60);
    }));
    // The legacy X10 form: a press on value 1 (three bytes, each plus 32).
    EXPECT_TRUE(act("\x1b[M" + std::string{32, 32 + 6, 32 + 18}, [&] { model.press_at(17, 5); }));
    // What does nothing: the right button, a drag, the blanks after the F10
    // line, the frame.
    run.type(sgr(2, 20, 40, 'M') + sgr(32, 20, 40, 'M') + click(15, 29) + click(0, 0) + click(16, 10));
    run.keys({"Down"});
    model.press(oracle::Key::down);
    EXPECT_TRUE(shows(run, model.screen()));
    end_with_f10(run, model, dir.file("vok.exe"));
    EXPECT_TRUE(reporting(run, false));
}

TEST_F(MouseDir, APressOnEachKeyLineDoesWhatItsKeyDoes) {
    // After a Down, so that F2 and F10 have something to show and write.
    struct Case {
        const char* name;
        int row, column;
    };
    const Case cases[] = {
        {"F10 at its first letter", 15, 0},
        {"F10 at its last letter", 15, 28},
        {"F3 in the middle", 14, 5},
        {"F2 at its last letter", 13, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(dir.file("vok.exe"), sample_target());
        TmuxRun run(dir.path());
        oracle::EditorModel model;
        run.wait_for_editor(patience);
        ASSERT_TRUE(reporting(run, true));
        run.keys({"Down"});
        model.press(oracle::Key::down);
        EXPECT_TRUE(shows(run, model.screen()));
        run.type(click(c.row, c.column));
        model.press_at(c.row, c.column);
        if (!model.ended()) {
            // F2: the defaults show, and F10 writes them.
            EXPECT_TRUE(shows(run, model.screen()));
            end_with_f10(run, model, dir.file("vok.exe"));
        } else {
            EXPECT_EQ(run.wait_exit(patience), 0);
            EXPECT_TRUE(wrote(dir.file("vok.exe"), model));
        }
        EXPECT_TRUE(reporting(run, false));
    }
}

TEST_F(MouseDir, ReportsSplitBrokenOrMalformedAreNeverKeys) {
    // A report in two reads, the first of them cut within the numbers: it
    // comes whole. A machine too busy to send the rest in time tries again.
    const std::string report = click(20, 40);
    bool in_time = false;
    for (int attempt = 0; attempt < 5 && !in_time; ++attempt) {
        PtyRun split(dir.path());
        oracle::EditorModel model;
        ASSERT_TRUE(pty_shows(split, model.screen()));
        in_time = type_in_two_reads(split, report, 5);
        if (!in_time) continue;
        model.press_at(20, 40);
        EXPECT_TRUE(pty_shows(split, model.screen())) << "after a report in two reads";
        split.type("\x1b");
        EXPECT_EQ(split.wait_status(patience), std::optional<int>(0));
    }
    EXPECT_TRUE(in_time) << "the rest of the report never followed within " << follows_in_time_ms << " ms";
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());

    TmuxRun run(dir.path());
    oracle::EditorModel model;
    run.wait_for_editor(patience);
    run.type(report);
    model.press_at(20, 40);
    EXPECT_TRUE(shows(run, model.screen()));
    // Malformed and cut-short reports: no Esc, no stray keys, the run goes on.
    run.type("\x1b[<0;1;2;3M\x1b[<0;0;5M\x1b[<9999999;1;1M\x1b[<0;12");
    sleep_ms(150);
    run.type("\x1b[<0;10m");
    run.keys({"Up"});
    model.press(oracle::Key::up);
    EXPECT_TRUE(shows(run, model.screen()));
    EXPECT_FALSE(run.wait_exit(200).has_value());
    run.keys({"Escape"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
}

// A click that ends the run: its release comes while the reports are still
// on, so that the shell's terminal, echoing again, never shows it.
TEST_F(MouseDir, AClickThatEndsTheRunIsReadUpToItsRelease) {
    PtyRun run(dir.path());
    oracle::EditorModel model;
    ASSERT_TRUE(pty_shows(run, model.screen()));
    const expected::Region f10 = oracle::key_line_region(oracle::key_line_count - 1);
    run.type(sgr(0, f10.first_row, f10.first_column, 'M'));
    model.press_at(f10.first_row, f10.first_column);
    ASSERT_TRUE(model.ended());
    ASSERT_TRUE(pty_shows(run, expected::blank_screen(), true));
    // Read, and then asleep or gone.
    ASSERT_TRUE(wait_until([&] {
        const char state = process_state(run.pid());
        return run.waiting_input() == 0 && (state == 'S' || state == 'Z' || state == 0);
    }));
    run.read_rest(20);
    oracle::Terminal before;
    before.feed(run.output());
    EXPECT_TRUE(before.private_mode(1000)) << "the reports were turned off before the release";
    EXPECT_FALSE(run.wait_status(0).has_value()) << "the run ended before the release";

    run.type(sgr(0, f10.first_row, f10.first_column, 'm'));
    EXPECT_EQ(run.wait_status(patience), std::optional<int>(0));
    run.read_rest(50);
    oracle::Terminal after;
    after.feed(run.output());
    EXPECT_FALSE(after.private_mode(1000, true));
    EXPECT_EQ(run.output().find("[<"), std::string::npos) << "a report was echoed";
    EXPECT_TRUE(wrote(dir.file("vok.exe"), model));
}

TEST_F(MouseDir, On24RowsTheChartSitsOneRowHigher) {
    RunOptions options;
    options.height = 24;
    TmuxRun run(dir.path(), options);
    oracle::EditorModel model;
    run.wait_for([](const Capture& c) { return c.text_row(12).find("Help screen *") != std::string::npos; },
                 patience);
    // Terminal row 16 shows image row 17, the chart's first: value 2.
    run.type(click(16, 10));
    model.press_at(17, 10);
    // Terminal row 23, the last, shows image row 24: value 125.
    run.type(click(15, 53));  // image row 15: Block Color's label
    model.press_at(15, 53);
    run.type(click(23, 65));
    model.press_at(24, 65);
    end_with_f10(run, model, dir.file("vok.exe"));
    EXPECT_EQ(model.fields()[0], 2);
    EXPECT_EQ(model.fields()[3], 125);
}

TEST_F(MouseDir, OutsideTheImageAndUnderTheNoticePressesDoNothing) {
    RunOptions options;
    options.width = 100;
    options.height = 30;
    TmuxRun run(dir.path(), options);
    oracle::EditorModel model;
    run.wait_for_editor(patience);
    run.type(click(26, 10) + click(20, 85) + click(29, 99) + notch(true, 27, 5));
    run.resize(60, 20);
    run.wait_for([](const Capture& c) { return c.text_row(0).find("vokcolor needs") != std::string::npos; },
                 patience);
    run.type(click(5, 5) + notch(false, 5, 5) + click(19, 10));
    sleep_ms(100);
    run.resize(100, 30);
    // Keys under the notice are dropped too: this one once the image is back.
    ASSERT_TRUE(shows(run, model.screen()));
    run.keys({"Enter"});
    model.press(oracle::Key::enter);
    EXPECT_TRUE(shows(run, model.screen()));
    run.keys({"F10"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
}

TEST_F(MouseDir, ATerminalWithoutAMouseIsNeverAskedForOne) {
    for (const char* term : {"vt220", "ansi"}) {
        SCOPED_TRACE(term);
        RunOptions options;
        options.term = term;
        TmuxRun run(dir.path(), options);
        run.wait_for([](const Capture& c) { return c.text_row(12).find("Help screen *") != std::string::npos; },
                     patience);
        run.keys({"Enter"});
        run.wait_for([](const Capture& c) { return c.text_row(13).find("File Header *") != std::string::npos; },
                     patience);
        EXPECT_TRUE(reporting(run, false));
        // Reports that come anyway change nothing.
        run.type(click(20, 40) + notch(true));
        run.keys({"F10"});
        EXPECT_EQ(run.wait_exit(patience), 0);
        EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
        EXPECT_TRUE(reporting(run, false));
    }
}

TEST_F(MouseDir, CtrlZTurnsReportsOffAndFgOnAgain) {
    RunOptions options;
    options.job_control = true;
    TmuxRun run(dir.path(), options);
    oracle::EditorModel model;
    run.wait_for_editor(patience);
    ASSERT_TRUE(reporting(run, true));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("suspension " + std::to_string(round + 1));
        run.keys({"C-z"});
        run.wait_for([](const Capture& c) {
            for (int row = 0; row < expected::rows; ++row)
                if (c.text_row(row).find("Stopped") != std::string::npos) return true;
            return false;
        }, patience);
        EXPECT_TRUE(reporting(run, false)) << "while stopped";
        run.keys({"fg", "Enter"});
        EXPECT_TRUE(shows(run, model.screen()));
        EXPECT_TRUE(reporting(run, true)) << "after fg";
        run.type(click(18, 5 * (3 + round)));
        model.press_at(18, 5 * (3 + round));
        EXPECT_TRUE(shows(run, model.screen()));
    }
    end_with_f10(run, model, dir.file("vok.exe"));
    EXPECT_TRUE(reporting(run, false));
}

// The failure after the editor: the message, and no mouse reports. (The
// table of endings has the others, played by the terminal and signal suites.)
TEST_F(MouseDir, AFailedWriteLeavesTheMouseOff) {
    TmuxRun run(dir.path());
    run.wait_for_editor(patience);
    ASSERT_TRUE(reporting(run, true));
    run.type(click(20, 40));
    std::remove(dir.file("vok.exe").c_str());
    run.keys({"F10"});
    EXPECT_EQ(run.wait_exit(patience), 1);
    EXPECT_TRUE(reporting(run, false));
    const Capture c = run.wait_for([](const Capture& s) { return s.text_row(0).find("Cannot write") == 0; });
    EXPECT_EQ(c.text_row(0).substr(0, 20), oracle::messages::cannot_write);
}
