// The built tool in a real terminal, on targets made by each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "editor_model.h"
#include "tmux_run.h"

using namespace e2e;
using oracle::Key;

namespace {

// Keys on the terminal and in the editor's rules alike.
void press(TmuxRun& run, oracle::EditorModel& model, std::initializer_list<Key> keys) {
    // The terminal and the model get each key in the same order, so the model's screen is what the
    // tool should come to show. Nothing waits here for the tool to catch up; callers do that.
    for (const Key k : keys) {
        run.keys({oracle::tmux_name(k)});
        model.press(k);
    }
}

bool showing(const Capture& c, const expected::Screen& want, Mode mode) {
    return differences(c, want, mode).empty();
}

// The calls on the file at `path` among those strace -y recorded, each as
// "name=result": "write=28 fsync=0 close=0".
std::string calls_on(const std::string& trace, const std::string& path) {
    std::istringstream lines(trace);
    std::string line, out;
    const std::string descriptor = "<" + path + ">";
    while (std::getline(lines, line)) {
        const std::size_t open = line.find('(');
        const std::size_t name_start = line.rfind(' ', open);
        const std::size_t result = line.rfind(") = ");
        if (open == std::string::npos || result == std::string::npos) continue;
        // The descriptor is the first argument: digits, then the file it is.
        std::size_t at = open + 1;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
        if (at == open + 1 || line.compare(at, descriptor.size(), descriptor) != 0) continue;
        const std::string name = line.substr(name_start == std::string::npos ? 0 : name_start + 1,
                                             open - (name_start == std::string::npos ? 0 : name_start + 1));
        std::istringstream value(line.substr(result + 4));
        std::string number;
        value >> number;
        out += (out.empty() ? "" : " ") + name + "=" + number;
    }
    return out;
}

// Googletest makes a new fixture for each test, so every one starts with its own directory and an
// unedited target.
struct Editing : ::testing::Test {
    TempDir dir;
    void SetUp() override { write_bytes(dir.file("vok.exe"), sample_target()); }
};

}  // namespace

TEST(Start, AnUpperCaseTargetIsFoundAndStandardInputIsNotTheTerminal) {
    TempDir dir;
    write_bytes(dir.file("VOK.EXE"), sample_target());
    RunOptions options;
    // Both standard streams are redirected here, output as well as input, so neither leads to the
    // terminal.
    options.stdin_from = "</dev/null >/dev/null";
    TmuxRun run(dir.path(), options);
    const expected::Screen want = expected::editor_screen(expected::color_defaults, 0);
    // The capture that wait_for returns is compared once more, so that a failure lists the
    // differing cells and not merely that the wait ended.
    EXPECT_EQ(differences(run.wait_for([&](const Capture& s) { return showing(s, want, Mode::xterm256); }), want,
                          Mode::xterm256),
              "");
    run.keys({"Escape"});
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST_F(Editing, TheStartScreenIsTheEditorCellForCell) {
    TmuxRun run(dir.path());
    const expected::Screen want = oracle::EditorModel().screen();
    const Capture c = run.wait_for([&](const Capture& s) { return showing(s, want, Mode::xterm256); });
    EXPECT_EQ(differences(c, want, Mode::xterm256), "");
    // Field 0's label starts at row 12, column 52, and the cursor stands three cells in, on the
    // last digit.
    EXPECT_EQ(c.cursor_row, 12);
    EXPECT_EQ(c.cursor_column, 55);
}

TEST_F(Editing, EachKeyShowsAtOnceAndEscWritesNothing) {
    TmuxRun run(dir.path());
    oracle::EditorModel model;
    run.wait_for_editor();
    // Each attribute key at both ends of its range, Enter on to field 4, F2.
    const Key steps[] = {Key::down,  Key::up,    Key::up,    Key::page_down, Key::page_up,
                         Key::page_up, Key::page_up, Key::enter, Key::down,  Key::enter,
                         Key::enter, Key::enter, Key::up,    Key::f2};
    // Waiting for the screen after each key ties a failure to that key. The assertion is fatal
    // because later screens build on this one.
    for (const Key key : steps) {
        press(run, model, {key});
        const expected::Screen want = model.screen();
        const Capture c = run.wait_for([&](const Capture& s) { return showing(s, want, Mode::xterm256); });
        ASSERT_EQ(differences(c, want, Mode::xterm256), "") << "after " << oracle::name_of(key);
    }
    // F2 has just put the defaults back, so the Down makes a fresh change that Esc has to discard.
    press(run, model, {Key::down, Key::esc});
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
    const expected::Screen blank = expected::blank_screen();
    const Capture last = run.wait_for(
        [&](const Capture& s) { return last_image_differences(s, blank, Mode::xterm256).empty(); });
    EXPECT_EQ(last_image_differences(last, blank, Mode::xterm256), "");
    EXPECT_EQ(run.stty_after(), run.stty_before());
}

// Runs one after another in a directory, as the cases of a table are: each
// one's end is its own, not the one the run before left there.
TEST_F(Editing, ARunAfterAnotherInTheDirectoryEndsWhenItsOwnToolDoes) {
    {
        // The inner block destroys the first run before the second starts in the same directory.
        TmuxRun first(dir.path());
        first.wait_for_editor();
        first.keys({"Escape"});
        ASSERT_EQ(first.wait_exit(), 0);
    }
    TmuxRun second(dir.path());
    second.wait_for_editor();
    // An exit status left over from the first run would show up here, while the second tool is
    // still open.
    EXPECT_FALSE(second.wait_exit(200).has_value());
    second.keys({"Escape"});
    EXPECT_EQ(second.wait_exit(), 0);
}

TEST_F(Editing, F10WritesTheEditedSlotOnly) {
    TmuxRun run(dir.path());
    oracle::EditorModel model;
    run.wait_for_editor();
    // Two Enters move from field 0 to field 2; the two Downs and the Page Down then change its
    // attribute.
    press(run, model, {Key::enter, Key::enter, Key::down, Key::down, Key::page_down, Key::f10});  // Text Area
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
    // Each Down adds 1 and the Page Down adds 16, so 0x07 becomes 0x19. The slot is 1 although the
    // field is 2: slots in the file do not follow the field order.
    EXPECT_EQ(model.written()[oracle::slot_offset(oracle::color_set, 1)], 0x07 + 2 + 16);
    EXPECT_EQ(run.stty_after(), run.stty_before());
}

// What F10 reports written is on the disk: the target is synced after the
// block's write and before its close, as the kernel saw the calls.
TEST_F(Editing, F10SyncsTheTargetAfterItsWriteAndBeforeItsClose) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "this needs strace (Debian: strace)";
    if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace cannot trace here: the system refuses ptrace";
    }
    const std::string trace = dir.file("trace");
    RunOptions options;
    options.runner = "strace -f -qq -y -e signal=none -e trace=write,fsync,fdatasync,close -o " + shell_quote(trace);
    // LeakSanitizer will not run under ptrace and would fail the run; leaks
    // are for the sanitized suite's other cases to find.
    options.extra = "ASAN_OPTIONS=detect_leaks=0";
    TmuxRun run(dir.path(), options);
    oracle::EditorModel model;
    run.wait_for_editor(patience);
    press(run, model, {Key::down, Key::f10});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
    const std::string calls = calls_on(slurp(trace), std::filesystem::canonical(dir.file("vok.exe")).string());
    EXPECT_TRUE(calls.ends_with("write=28 fsync=0 close=0") || calls.ends_with("write=28 fdatasync=0 close=0"))
        << "the calls on the target: " << calls;
}

TEST_F(Editing, AMonochromeTerminalEditsTheMonochromeSet) {
    RunOptions options;
    options.term = "vt100";
    TmuxRun run(dir.path(), options);
    oracle::EditorModel model(oracle::mono_set);
    const expected::Screen want = model.screen();
    const Capture c = run.wait_for([&](const Capture& s) { return showing(s, want, Mode::mono); });
    EXPECT_EQ(differences(c, want, Mode::mono), "");
    // One Enter selects field 1, and the single Down raises its attribute from 0x70 to 0x71.
    press(run, model, {Key::enter, Key::down, Key::f10});  // File Header: slot 0
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
    EXPECT_EQ(model.written()[oracle::slot_offset(oracle::mono_set, 0)], 0x71);
}
