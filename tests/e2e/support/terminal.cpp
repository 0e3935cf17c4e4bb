#include "terminal.h"

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "keys.h"
#include "terminfo_entries.h"

namespace e2e {

bool system_has_terminfo(const std::string& term) { return oracle::has_terminfo_entry(term, "-i PATH=/usr/bin:/bin"); }

void Model::press(const std::string& name) {
    const std::optional<oracle::Key> key = oracle::key_of_tmux_name(name);
    if (key) {
        EditorModel::press(*key);
    } else {
        ADD_FAILURE() << "the model knows no key " << name;
    }
}

::testing::AssertionResult shows(const TmuxRun& run, const Model& model, Mode mode) {
    return shows(run, model.screen(), mode);
}

void press(TmuxRun& run, Model& model, const std::vector<std::string>& keys) {
    run.keys(keys);
    model.press(keys);
}

void send_signal(const TmuxRun& run, int signal) {
    const int pid = run.tool_pid(patience);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, signal), 0);
}

char process_state(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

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

std::string locale_differences(const Capture& got, const expected::Screen& want, Mode mode, const Locale& locale) {
    return locale.utf8 ? differences(got, want, mode) : narrow_differences(got, want, mode);
}

}  // namespace e2e
