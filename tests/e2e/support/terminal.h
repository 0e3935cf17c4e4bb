// What the suites of the tool in real terminals share: the editor's rules
// pressed by tmux key names, a directory with a sample target, the terminal
// as the tool must hand it back, and the screen as a terminal without UTF-8
// shows it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_model.h"
#include "suite.h"
#include "tmux_run.h"

namespace e2e {

// Whether the tool, started as TmuxRun starts it, finds a terminfo entry for
// `term`: in the same cleared environment, where only the system's entries
// count. Some (xterm-16color, lpr) come with a package of their own.
bool system_has_terminfo(const std::string& term);

// The editor's rules, pressed by tmux key names.
struct Model : oracle::EditorModel {
    explicit Model(bool monochrome = false) : EditorModel(monochrome ? oracle::mono_set : oracle::color_set) {}
    Model(const oracle::Bytes& target, bool monochrome)
        : EditorModel(target, monochrome ? oracle::mono_set : oracle::color_set) {}

    void press(const std::string& name);
    void press(const std::vector<std::string>& keys) {
        for (const std::string& k : keys) press(k);
    }
};

::testing::AssertionResult shows(const TmuxRun& run, const Model& model, Mode mode);

// Presses tmux keys on the terminal and in the model alike.
void press(TmuxRun& run, Model& model, const std::vector<std::string>& keys);

void send_signal(const TmuxRun& run, int signal);

// The state letter of a process in /proc, or 0 when it is gone.
char process_state(int pid);

// The script prints this right after the tool ends: a letter that the
// line-drawing set redraws, so a character set left switched on shows too.
constexpr char marker = 'q';
constexpr const char* print_marker = "printf q";

// The terminal as the tool hands it back: the modes it found, `want` on the
// normal screen (attribute 7 in the terminal's own colours), the cursor
// shown where `want` has it, and whatever comes next (the marker) in the
// default colours and character set.
void expect_handed_back(const TmuxRun& run, expected::Screen want, Mode mode);

struct TargetDir : ::testing::Test {
    TempDir dir;
    void SetUp() override { write_bytes(dir.file("vok.exe"), sample_target()); }
};

struct Locale {
    const char* name;
    const char* lang;
    const char* extra;
    bool utf8;  // the frames come in UTF-8 (where the terminal takes it, whatever the locale)
};

// Cells that do not show `want` as a terminal without UTF-8 must: ASCII as
// itself, each frame character as its line-drawing letter, never anything else.
std::string narrow_differences(const Capture& got, const expected::Screen& want, Mode mode);

// The cells that do not show `want` as a terminal of the locale must.
std::string locale_differences(const Capture& got, const expected::Screen& want, Mode mode, const Locale& locale);

}  // namespace e2e
