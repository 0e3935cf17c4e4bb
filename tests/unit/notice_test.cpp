// The notice of a screen too small for the image, as each platform draws it:
// its words, and its lines for a size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/emulated/notice.h"

namespace {

using pc::emulated::build_notice;
using pc::emulated::Notice;
using pc::emulated::NoticeWords;
using pc::emulated::ScreenSize;

std::vector<std::string> lines_of(ScreenSize size, NoticeWords words, bool spare_last_cell) {
    Notice notice;
    build_notice(size, words, spare_last_cell, notice);
    std::vector<std::string> lines;
    for (int i = 0; i < notice.line_count; ++i) {
        lines.emplace_back(notice.text + notice.lines[i].start, notice.lines[i].length);
    }
    return lines;
}

struct NoticeCase {
    const char* name;
    ScreenSize size;
    NoticeWords words;
    bool spare_last_cell;
    std::vector<std::string> lines;
};

TEST(Notice, WordsAndLinesForASize) {
    const NoticeCase cases[] = {
        {"one line where it fits", {79, 24}, {"terminal", nullptr}, true,
         {"vokcolor needs a terminal of at least 80 x 24; this one is 79 x 24. Esc quits."}},
        {"wrapped at the last space that fits", {30, 5}, {"terminal", nullptr}, true,
         {"vokcolor needs a terminal of", "at least 80 x 24; this one is", "30 x 5. Esc quits."}},
        {"as many lines as rows", {8, 4}, {"window", nullptr}, false, {"vokcolor", "needs a", "window", "of at"}},
        // Writing the last cell would scroll a terminal: its last row is a
        // column short.
        {"the last cell spared", {8, 2}, {"terminal", nullptr}, true, {"vokcolor", "needs a"}},
        {"the last cell spared cuts a word", {9, 2}, {"window", nullptr}, true, {"vokcolor", "needs a"}},
        {"a word wider than the screen cut", {5, 3}, {"terminal", nullptr}, false, {"vokco", "lor", "needs"}},
        {"a line of its own after", {40, 6}, {"terminal", "A line of its own."}, true,
         {"vokcolor needs a terminal of at least 80", "x 24; this one is 40 x 6. Esc quits.",
          "A line of its own."}},
        {"no room for the line after", {40, 2}, {"terminal", "A line of its own."}, true,
         {"vokcolor needs a terminal of at least 80", "x 24; this one is 40 x 2. Esc quits."}},
        {"a size of nothing", {0, 0}, {"terminal", nullptr}, true, {}},
        {"one column, spared", {1, 1}, {"terminal", nullptr}, true, {}},
    };
    for (const NoticeCase& c : cases) {
        EXPECT_EQ(lines_of(c.size, c.words, c.spare_last_cell), c.lines) << c.name;
    }
}

}  // namespace
