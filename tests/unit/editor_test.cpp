#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>

#include "console/display.h"
#include "control/target.h"
#include "editor/fields.h"
#include "editor/loop.h"
#include "editor/screen.h"
#include "pc/emulated/machine.h"
#include "editor_model.h"
#include "keys.h"
#include "support/machine.h"

using namespace support;

namespace {

// Replaces the attributes alone; the painter of each entry stays. Taking the array by reference
// makes a list of the wrong length a compile error.
void set_fields(const std::int16_t (&values)[field_count]) {
    for (int i = 0; i < field_count; ++i) color_fields[i].attribute = values[i];
}

std::vector<std::int16_t> field_values() {
    std::vector<std::int16_t> v;
    for (const ColorField& f : color_fields) v.push_back(f.attribute);
    return v;
}

// The editor screen drawn with `fields`, then the loop run over `keys`.
KeyCode edit(const std::int16_t (&fields)[field_count], const std::vector<std::uint16_t>& keys, bool color = true) {
    // The order matters: the display is detected on the machine just reset, and the fields must
    // hold their values before the screen is drawn from them. set_index is set by hand here and
    // has to agree with the display, 1 for colour and 0 for monochrome.
    reset_machine(color);
    detect_display();
    set_index = color ? 1 : 0;
    set_fields(fields);
    clear_screen();
    draw_editor_screen();
    feed_keys(keys);
    return run_editor();
}

}  // namespace

TEST(Labels, NumbersStandRightAlignedBetweenTheMarks) {
    struct Case {
        std::int16_t value;
        const char* bracketed;
        const char* marked;
    };
    // Three places are kept for the number. A fourth character pushes out the opening mark, as in
    // 1000], and a number of five characters or more turns into four hex digits of its 16-bit
    // pattern: -1000 is 65536 - 1000 = 64536, or FC18h.
    const Case cases[] = {
        {0, "[  0]", "*  0*"},     {7, "[  7]", "*  7*"},     {42, "[ 42]", "* 42*"},
        {127, "[127]", "*127*"},   {-1, "[ -1]", "* -1*"},    {-12, "[-12]", "*-12*"},
        {1000, "1000]", "1000*"},  {-100, "-100]", "-100*"},  {9999, "9999]", "9999*"},
        {-999, "-999]", "-999*"},  {10000, "2710h", "2710h"}, {32767, "7FFFh", "7FFFh"},
        {-1000, "FC18h", "FC18h"}, {-32768, "8000h", "8000h"},
    };
    for (const Case& c : cases) {
        // Five characters and the terminating zero take six bytes; the seventh is a guard that
        // must keep its '#'.
        char buffer[7];
        std::memset(buffer, '#', sizeof buffer);
        format_bracketed(buffer, c.value);
        EXPECT_STREQ(buffer, c.bracketed) << c.value;
        EXPECT_EQ(buffer[6], '#') << "wrote past the six characters for " << c.value;
        format_marked(buffer, c.value);
        EXPECT_STREQ(buffer, c.marked) << c.value;
    }
}

TEST(Fields, SlotsFollowTheFieldToSlotMapBothWays) {
    // Each slot holds 100 plus its own index, so a field's value names the slot it came from:
    // field 0 reads slot 5, field 1 slot 0 and field 5 slot 2.
    const ColorSet set = {{100, 101, 102, 103, 104, 105, 106}};
    copy_set_to_fields(set);
    EXPECT_EQ(field_values(), (std::vector<std::int16_t>{105, 100, 101, 103, 104, 102, 106}));

    // Values outside 0..127, negative ones and both 16-bit limits must survive the round trip, so
    // neither copy may narrow to a byte or clamp.
    const ColorSet odd = {{0x123, -1, -32768, 32767, 0x8F, 0x7F00, 0}};
    ColorSet back = {};
    copy_set_to_fields(odd);
    copy_fields_to_set(back);
    EXPECT_EQ(std::memcmp(&odd, &back, sizeof odd), 0);
}

TEST(Fields, DefaultsComeFromTheEditedSet) {
    load_default_colors(1);
    EXPECT_EQ(field_values(), std::vector<std::int16_t>(std::begin(expected::color_defaults),
                                                        std::end(expected::color_defaults)));
    // Loading the second set over the first shows that no field keeps a value from the earlier
    // call.
    load_default_colors(0);
    EXPECT_EQ(field_values(), std::vector<std::int16_t>(std::begin(expected::mono_defaults),
                                                        std::end(expected::mono_defaults)));
}

TEST(Fields, EachPainterKeepsToItsRegion) {
    reset_machine(true);
    detect_display();
    for (int f = 0; f < field_count; ++f) {
        // With video memory zeroed before each painter, a nonzero attribute outside the region is
        // a stray write and a nonzero character byte means the painter touched text.
        std::memset(pc::emulated::machine.video, 0, sizeof pc::emulated::machine.video);
        // The value is wider than a byte on purpose: only its low byte, 0xC5, may reach the
        // screen.
        color_fields[f].attribute = 0x1C5;
        color_fields[f].painter();
        const expected::Region r = expected::preview_region(f);
        for (int row = 0; row < 25; ++row)
            for (int column = 0; column < 80; ++column) {
                // The region's last row and last column belong to it.
                const bool inside = row >= r.first_row && row <= r.last_row && column >= r.first_column &&
                                    column <= r.last_column;
                // A cell is two bytes, character then attribute, in rows of 80.
                const std::uint8_t* cell = &pc::emulated::machine.video[(row * 80 + column) * 2];
                ASSERT_EQ(cell[1], inside ? 0xC5 : 0) << "field " << f << " at " << row << "," << column;
                ASSERT_EQ(cell[0], 0) << "painters leave the characters";
            }
    }
}

TEST(EditorScreen, IsDrawnCellForCellWithTheDefaults) {
    for (const bool color : {true, false}) {
        const auto& defaults = color ? expected::color_defaults : expected::mono_defaults;
        // Esc is the only key, so exactly one screen is recorded: the one the loop shows before it
        // has acted on anything.
        edit(defaults, {kEsc}, color);
        ASSERT_EQ(screens_at_reads().size(), 1u);
        const expected::Screen want = expected::editor_screen(defaults, 0);
        EXPECT_EQ(expected::differences(screens_at_reads()[0], want), "") << (color ? "colour" : "monochrome");
    }
}

TEST(EditorScreen, AsFirstDrawnHasNoMarkAndNoCursor) {
    reset_machine(true);
    detect_display();
    set_fields(expected::color_defaults);
    clear_screen();
    // The loop is left out here, unlike in edit(), because it is the loop that marks the selected
    // label and places the cursor. The -1 passed to the model stands for no selection.
    draw_editor_screen();
    EXPECT_EQ(expected::differences(current_screen(), expected::editor_screen(expected::color_defaults, -1)), "");
}

TEST(EditorScreen, ShowsOddValuesByTheirLowByte) {
    // A preview cell has room for one byte of attribute, so 0x123 is painted as 0x23, 1000 (0x3E8)
    // as 0xE8 and -2 as 0xFE.
    const std::int16_t odd[field_count] = {0x123, 1000, -2, 0x7F00, 32767, -32768, 0xFF};
    edit(odd, {kEsc});
    EXPECT_EQ(expected::differences(screens_at_reads()[0], expected::editor_screen(odd, 0)), "");
}

TEST(EditLoop, AttributeKeysStepAndWrapAsTheTableSays) {
    struct Case {
        std::int16_t start;
        std::uint16_t key;
        std::int16_t result;
        const char* label;  // marked, as the selected field shows it
    };
    const Case cases[] = {
        {0, kUp, 127, "*127*"},           {127, kDown, 0, "*  0*"},         {126, kDown, 127, "*127*"},
        {1, kUp, 0, "*  0*"},             {0x10, kUp, 0x0F, "* 15*"},       {0x0F, kDown, 0x10, "* 16*"},
        {0x1F, kDown, 0x20, "* 32*"},     {0x05, kPageUp, 0x75, "*117*"},   {0x75, kPageDown, 0x05, "*  5*"},
        {0x10, kPageUp, 0x00, "*  0*"},   {0x6F, kPageDown, 0x7F, "*127*"}, {0x7F, kPageUp, 0x6F, "*111*"},
        {0x7F, kPageDown, 0x0F, "* 15*"}, {0x8F, kUp, 0x8E, "*142*"},       {0x8F, kDown, 0, "*  0*"},
        {0x9F, kPageUp, 0x8F, "*143*"},   {0x9F, kPageDown, 0x0F, "* 15*"}, {-1, kUp, 127, "*127*"},
        {-1, kDown, 0, "*  0*"},          {-2, kDown, -1, "* -1*"},         {-1, kPageUp, 0x7F, "*127*"},
        {-11, kPageDown, 5, "*  5*"},     {1000, kUp, 999, "*999*"},        {0x100, kUp, 0xFF, "*255*"},
        {-32768, kUp, 32767, "7FFFh"},    {32767, kDown, -32768, "8000h"},  {-32760, kPageUp, 32760, "7FF8h"},
        {32760, kPageDown, -32760, "8008h"},
    };
    const auto by_the_rules = [](std::int16_t start, std::uint16_t key) {
        if (key == kUp) return oracle::after_up(start);
        if (key == kDown) return oracle::after_down(start);
        return key == kPageUp ? oracle::after_page_up(start) : oracle::after_page_down(start);
    };
    for (const Case& c : cases) {
        ASSERT_EQ(by_the_rules(c.start, c.key), c.result) << "the table's row " << c.start << " key " << std::hex << c.key;
        std::int16_t fields[field_count];
        std::copy(std::begin(expected::color_defaults), std::end(expected::color_defaults), fields);
        fields[2] = c.start;
        const KeyCode end = edit(fields, {kEnter, kEnter, c.key, kEsc});
        EXPECT_EQ(end, key_esc);
        EXPECT_EQ(color_fields[2].attribute, c.result) << c.start << " key " << std::hex << c.key;
        fields[2] = c.result;
        const expected::Screen want = expected::editor_screen(fields, 2);
        EXPECT_EQ(expected::label(c.result, '*', '*'), c.label);
        // The change is on the screen at the very next read.
        EXPECT_EQ(expected::differences(screens_at_reads()[3], want), "") << c.start << " key " << std::hex << c.key;
    }
}

TEST(EditLoop, EnterWalksTheLabelsAndBack) {
    // Row and column of each label's number, written out so that the model's cursor is checked
    // too. The walk goes down four labels on the left, then three on the right, and the seventh
    // Enter is back at the first.
    const int cursor[8][2] = {{12, 55}, {13, 55}, {14, 55}, {15, 55}, {13, 78}, {14, 78}, {15, 78}, {12, 55}};
    edit(expected::color_defaults, {kEnter, kEnter, kEnter, kEnter, kEnter, kEnter, kEnter, kEsc});
    const auto& screens = screens_at_reads();
    ASSERT_EQ(screens.size(), 8u);
    for (int i = 0; i <= 7; ++i) {
        const expected::Screen want = expected::editor_screen(expected::color_defaults, i % 7);
        EXPECT_EQ(want.cursor_row, cursor[i][0]);
        EXPECT_EQ(want.cursor_column, cursor[i][1]);
        EXPECT_EQ(expected::differences(screens[static_cast<std::size_t>(i)], want), "") << "after " << i << " Enter";
    }
}

TEST(EditLoop, F2LoadsTheEditedSetsDefaultsAndKeepsTheSelection) {
    const std::int16_t mixed[field_count] = {1, 2, 3, 4, 5, 6, 7};
    for (const bool color : {true, false}) {
        const auto& defaults = color ? expected::color_defaults : expected::mono_defaults;
        // Four Enters select field 4, so entry 5 is the screen after the first F2 and entry 6
        // after the second, which must change nothing more.
        edit(mixed, {kEnter, kEnter, kEnter, kEnter, kF2, kF2, kEsc}, color);
        const auto& screens = screens_at_reads();
        const expected::Screen want = expected::editor_screen(defaults, 4);
        EXPECT_EQ(expected::differences(screens[5], want), "") << "after F2";
        EXPECT_EQ(expected::differences(screens[6], want), "") << "after F2 twice";
        EXPECT_EQ(field_values(), std::vector<std::int16_t>(std::begin(defaults), std::end(defaults)));
    }
}

TEST(EditLoop, EndsOnF3F10OrEscAndNothingElse) {
    for (const std::uint16_t ending : {kEsc, kF3, kF10}) {
        const KeyCode end = edit(expected::color_defaults, {kTab, oracle::typed_word('a'), kLeft, kRight, kHome, kF1,
                                                            0xFF00, 0x0000, oracle::keypad_word('8'), ending, kUp});
        EXPECT_EQ(end, key_code_of(ending));
        // Nine keys the loop ignores and the ending one make ten; the Up behind them stays in the
        // queue.
        EXPECT_EQ(keys_read(), 10) << "the key after the ending one is never read";
        for (const expected::Screen& s : screens_at_reads())
            EXPECT_EQ(expected::differences(s, expected::editor_screen(expected::color_defaults, 0)), "");
        // The loop returns with the editor still on the screen. Blanking it, as a whole run does
        // before it exits, is left to the caller.
        EXPECT_EQ(expected::differences(current_screen(), expected::editor_screen(expected::color_defaults, 0)), "");
    }
}

TEST(EditLoop, OnlyWhatAKeyChangesIsRedrawn) {
    // Scribble on cells the loop has no business touching, then edit:
    // the scribbles must survive.
    reset_machine(true);
    // The steps of edit() are written out, because the scribbles have to go in after the drawing
    // and before the loop starts.
    detect_display();
    set_index = 1;
    set_fields(expected::color_defaults);
    clear_screen();
    draw_editor_screen();
    write_text("#", 20, 0, 0x07);   // a chart cell
    write_text("#", 9, 50, 0x07);   // panel text inside field 4's region
    write_text("#", 13, 40, 0x07);  // a legend name
    // Down changes the selected attribute and Enter moves the selection, so both kinds of redraw
    // take place.
    feed_keys({kDown, kEnter, kEsc});
    run_editor();
    const expected::Screen s = current_screen();
    EXPECT_EQ(s.cells[20][0].character, '#');
    EXPECT_EQ(s.cells[9][50].character, '#');
    EXPECT_EQ(s.cells[13][40].character, '#');
}

TEST(EditLoop, FollowsTheEditorsRulesOverRandomKeys) {
    // Every key the editor knows and some it does not, from start values
    // inside and outside 0..127, on both displays.
    const oracle::Key keys[] = {oracle::Key::up,    oracle::Key::down, oracle::Key::page_up, oracle::Key::page_down,
                                oracle::Key::enter, oracle::Key::f2,   oracle::Key::f1,      oracle::Key::left,
                                oracle::Key::tab,   oracle::Key::home};
    // A fixed seed gives the same values and keys each time, so the run and key index in a failure
    // message are enough to find it again.
    std::mt19937 random(12);
    for (int run = 0; run < 40; ++run) {
        const bool color = run % 2 == 0;
        oracle::Slots start{};
        for (std::int16_t& w : start.words)
            w = static_cast<std::int16_t>(run < 20 ? random() % 128 : static_cast<int>(random() % 65536) - 32768);
        const oracle::Bytes target = oracle::make_target(60000, start, start);
        oracle::EditorModel model(target, color ? oracle::color_set : oracle::mono_set);
        std::vector<std::uint16_t> words;
        // The list begins with the screen before any key. With 60 random keys and the closing Esc
        // the loop reads 61 times, which matches the 1 + 60 screens gathered here.
        std::vector<expected::Screen> want{model.screen()};
        for (int i = 0; i < 60; ++i) {
            const oracle::Key k = keys[random() % std::size(keys)];
            words.push_back(oracle::key_word(k));
            model.press(k);
            want.push_back(model.screen());
        }
        words.push_back(kEsc);
        std::int16_t fields[field_count];
        // The words are in slot order, while edit() takes them in field order.
        oracle::fields_of(start, fields);
        EXPECT_EQ(edit(fields, words, color), key_esc);
        const auto& screens = screens_at_reads();
        ASSERT_EQ(screens.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(expected::differences(screens[i], want[i]), "") << "run " << run << " after key " << i;
        }
        // Compared as full 16-bit values, since two attributes with the same low byte could look
        // alike in a preview.
        for (int f = 0; f < field_count; ++f) EXPECT_EQ(color_fields[f].attribute, model.fields()[f]) << "field " << f;
    }
}
