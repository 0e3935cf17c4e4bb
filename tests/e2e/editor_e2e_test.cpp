// The built tool in a real terminal, on targets made by each test.
#include <gtest/gtest.h>

#include "tmux_run.h"

using namespace e2e;

namespace {

constexpr std::size_t color_slot(int slot) { return 56329 + 14 + 2 * slot; }
constexpr std::size_t mono_slot(int slot) { return 56329 + 2 * slot; }

bool showing(const Capture& c, const expected::Screen& want, Mode mode) {
    return differences(c, want, mode).empty();
}

struct Editing : ::testing::Test {
    TempDir dir;
    void SetUp() override { write_bytes(dir.file("vok.exe"), sample_target()); }
};

}  // namespace

TEST(Start, AnUpperCaseTargetIsFoundAndStandardInputIsNotTheTerminal) {
    TempDir dir;
    write_bytes(dir.file("VOK.EXE"), sample_target());
    RunOptions options;
    options.stdin_from = "</dev/null >/dev/null";
    TmuxRun run(dir.path(), options);
    const expected::Screen want = expected::editor_screen(expected::color_defaults, 0);
    EXPECT_EQ(differences(run.wait_for([&](const Capture& s) { return showing(s, want, Mode::xterm256); }), want,
                          Mode::xterm256),
              "");
    run.keys({"Escape"});
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST_F(Editing, TheStartScreenIsTheEditorCellForCell) {
    TmuxRun run(dir.path());
    const expected::Screen want = expected::editor_screen(expected::color_defaults, 0);
    const Capture c = run.wait_for([&](const Capture& s) { return showing(s, want, Mode::xterm256); });
    EXPECT_EQ(differences(c, want, Mode::xterm256), "");
    EXPECT_EQ(c.cursor_row, 12);
    EXPECT_EQ(c.cursor_column, 55);
}

TEST_F(Editing, EachKeyShowsAtOnceAndEscWritesNothing) {
    TmuxRun run(dir.path());
    std::int16_t fields[7] = {0x1A, 0x4B, 0x07, 0x7F, 0x0F, 0x17, 0x1A};
    int selected = 0;
    run.wait_for_editor();
    struct Step {
        const char* key;
        int field;       // the field the key changes, or -1
        std::int16_t value;
        int select;      // the field selected after it
    };
    const Step steps[] = {
        {"Down", 0, 0x1B, 0},  {"Up", 0, 0x1A, 0},   {"Up", 0, 0x19, 0},  {"NPage", 0, 0x29, 0},
        {"PPage", 0, 0x19, 0}, {"PPage", 0, 0x09, 0}, {"PPage", 0, 0x79, 0}, {"Enter", -1, 0, 1},
        {"Down", 1, 0x4C, 1},  {"Enter", -1, 0, 2},  {"Enter", -1, 0, 3},  {"Enter", -1, 0, 4},
        {"Up", 4, 0x0E, 4},    {"F2", -1, 0, 4},
    };
    for (const Step& step : steps) {
        run.keys({step.key});
        if (step.field >= 0) fields[step.field] = step.value;
        if (std::string(step.key) == "F2") std::copy(std::begin(expected::color_defaults),
                                                     std::end(expected::color_defaults), fields);
        selected = step.select;
        const expected::Screen want = expected::editor_screen(fields, selected);
        const Capture c = run.wait_for([&](const Capture& s) { return showing(s, want, Mode::xterm256); });
        ASSERT_EQ(differences(c, want, Mode::xterm256), "") << "after " << step.key;
    }
    run.keys({"Down", "Escape"});
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
    const expected::Screen blank = expected::blank_screen();
    const Capture last = run.wait_for(
        [&](const Capture& s) { return last_image_differences(s, blank, Mode::xterm256).empty(); });
    EXPECT_EQ(last_image_differences(last, blank, Mode::xterm256), "");
    EXPECT_EQ(run.stty_after(), run.stty_before());
}

TEST_F(Editing, F10WritesTheEditedSlotOnly) {
    TmuxRun run(dir.path());
    run.wait_for_editor();
    run.keys({"Enter", "Enter", "Down", "Down", "NPage", "F10"});  // Text Area: slot 1
    EXPECT_EQ(run.wait_exit(), 0);
    auto want = sample_target();
    want[color_slot(1)] = 0x07 + 2 + 16;
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), want);
    EXPECT_EQ(run.stty_after(), run.stty_before());
}

TEST_F(Editing, F3QuitsWithoutWriting) {
    TmuxRun run(dir.path());
    run.wait_for_editor();
    run.keys({"Down", "F2", "Up", "F3"});
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
}

TEST_F(Editing, AMonochromeTerminalEditsTheMonochromeSet) {
    RunOptions options;
    options.term = "vt100";
    TmuxRun run(dir.path(), options);
    const expected::Screen want = expected::editor_screen(expected::mono_defaults, 0);
    const Capture c = run.wait_for([&](const Capture& s) { return showing(s, want, Mode::mono); });
    EXPECT_EQ(differences(c, want, Mode::mono), "");
    run.keys({"Enter", "Down", "F10"});  // File Header: slot 0, 0x70 -> 0x71
    EXPECT_EQ(run.wait_exit(), 0);
    auto bytes = sample_target();
    bytes[mono_slot(0)] = 0x71;
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), bytes);
}
