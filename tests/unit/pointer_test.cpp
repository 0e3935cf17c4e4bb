// The mouse in the editing loop: presses on the chart and on the fields, the
// wheel, and everything that must do nothing, each against the pointer rules
// of tests/common, with the cells it redraws.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "console/display.h"
#include "console/keyboard.h"
#include "control/driver.h"
#include "control/target.h"
#include "editor/fields.h"
#include "editor/loop.h"
#include "editor/screen.h"
#include "pc/emulated/machine.h"
#include "editor_model.h"
#include "pointer_rules.h"
#include "support/machine.h"

using namespace support;

namespace {

constexpr std::uint8_t sentinel_character = 0x00;
constexpr std::uint8_t sentinel_attribute = 0xA5;  // no value of these tests

std::size_t scribble_before = static_cast<std::size_t>(-1);

// Before the input under test, every cell gets the sentinel: what the input
// redraws is then all that differs from it.
void scribble(std::size_t input) {
    if (input != scribble_before) return;
    for (int i = 0; i < pc::emulated::video_bytes; i += 2) {
        pc::emulated::machine.video[i] = sentinel_character;
        pc::emulated::machine.video[i + 1] = sentinel_attribute;
    }
}

struct EditRun {
    KeyCode end;
    std::vector<expected::Screen> screens;  // when the tool looked at each input
    std::vector<std::int16_t> fields;
    expected::Screen after;  // once the loop has returned
};

// The editor screen drawn with `fields`, then the loop over `inputs`, with a
// mouse driver; `scribble_at` names the input before which the screen is
// scribbled over.
EditRun edit(const std::int16_t (&fields)[field_count], const std::vector<Input>& inputs, bool with_wheel = true,
         std::size_t scribble_at = static_cast<std::size_t>(-1)) {
    reset_machine(true);
    detect_display();
    set_index = 1;
    for (int i = 0; i < field_count; ++i) color_fields[i].attribute = fields[i];
    clear_screen();
    draw_editor_screen();
    scribble_before = scribble_at;
    feed_inputs(inputs, with_wheel, scribble);
    start_pointer();
    EditRun run{run_editor(), {}, {}, {}};
    stop_pointer();
    run.screens = screens_at_reads();
    run.after = current_screen();
    for (const ColorField& f : color_fields) run.fields.push_back(f.attribute);
    return run;
}

// The cells an input redrew, against the rules: the labels written show the
// model's label, the regions painted its attribute; every other cell still
// holds the sentinel. The cursor is where the model has it.
std::string redraw_report(const expected::Screen& got, const oracle::EditorModel& model,
                          const oracle::Redraw& redraw) {
    const expected::Screen want_screen = model.screen();
    std::string report;
    int faults = 0;
    for (int row = 0; row < expected::rows; ++row) {
        for (int column = 0; column < expected::columns; ++column) {
            expected::Cell want{sentinel_character, sentinel_attribute};
            for (int f = 0; f < expected::field_count; ++f) {
                const expected::Region region = expected::preview_region(f);
                if (redraw.regions[f] && row >= region.first_row && row <= region.last_row &&
                    column >= region.first_column && column <= region.last_column) {
                    want.attribute = static_cast<std::uint8_t>(model.fields()[f] & 0xFF);
                }
                const expected::Region label = expected::label_position(f);
                if (redraw.labels[f] && row == label.first_row && column >= label.first_column &&
                    column <= label.last_column) {
                    want = want_screen.cells[row][column];
                }
            }
            const expected::Cell& g = got.cells[row][column];
            if (g == want) continue;
            if (++faults <= 8) {
                report += std::to_string(row) + "," + std::to_string(column) + ": got " +
                          std::to_string(g.character) + "/" + std::to_string(g.attribute) + " want " +
                          std::to_string(want.character) + "/" + std::to_string(want.attribute) + "\n";
            }
        }
    }
    if (got.cursor_row != want_screen.cursor_row || got.cursor_column != want_screen.cursor_column) {
        report += "cursor at " + std::to_string(got.cursor_row) + "," + std::to_string(got.cursor_column) + "\n";
    }
    return report;
}

// The model of a run on a colour display whose fields start as `fields`,
// with `selected` reached by Enter.
oracle::EditorModel model_of(const std::int16_t (&fields)[field_count], int selected) {
    const oracle::Slots slots = oracle::slots_of(fields);
    oracle::EditorModel model(oracle::make_target(60000, slots, slots), oracle::color_set);
    for (int i = 0; i < selected; ++i) model.press(oracle::Key::enter);
    return model;
}

std::vector<std::int16_t> fields_of(const oracle::EditorModel& model) {
    return std::vector<std::int16_t>(std::begin(model.fields()), std::end(model.fields()));
}

std::vector<Input> enters(int count) { return std::vector<Input>(static_cast<std::size_t>(count), key(kEnter)); }

// One press with `selected` selected first: the run's fields, its screen
// after the press and what it redrew, all as the rules have them.
void expect_press(int selected, int row, int column) {
    SCOPED_TRACE("press at " + std::to_string(row) + "," + std::to_string(column) + " with field " +
                 std::to_string(selected) + " selected");
    std::vector<Input> inputs = enters(selected);
    inputs.push_back(press(row, column));
    const EditRun run = edit(expected::color_defaults, inputs, true, static_cast<std::size_t>(selected));
    oracle::EditorModel model = model_of(expected::color_defaults, selected);
    const oracle::Redraw redraw = oracle::redraw_of_press(model.selected(), row, column);
    model.press_at(row, column);
    EXPECT_EQ(run.end, key_esc);
    ASSERT_EQ(run.screens.size(), inputs.size() + 1);
    EXPECT_EQ(redraw_report(run.screens.back(), model, redraw), "");
    EXPECT_EQ(run.fields, fields_of(model));
}

}  // namespace

TEST(PointerRules, EveryFieldCanBeReachedAndTheChartFillsItsRows) {
    for (int f = 0; f < expected::field_count; ++f) {
        const expected::Region name = oracle::legend_name(f);
        EXPECT_EQ(oracle::pointer_target(name.first_row, name.first_column).field, f);
        EXPECT_EQ(oracle::pointer_target(name.first_row, name.last_column).field, f);
        EXPECT_EQ(oracle::pointer_target(name.first_row, name.first_column - 1).field, -1);
        EXPECT_EQ(oracle::pointer_target(name.first_row, name.last_column + 1).field, -1);
    }
    EXPECT_EQ(oracle::pointer_target(17, 0).chart_value, 0);
    EXPECT_EQ(oracle::pointer_target(24, 79).chart_value, 127);
    EXPECT_EQ(oracle::pointer_target(16, 40).field, -1);
    // The key lines stand in the legend from their first letter to their
    // last, and nothing else is there.
    for (int line = 0; line < oracle::key_line_count; ++line) {
        const expected::Region r = oracle::key_line_region(line);
        ASSERT_EQ(r.first_row, 13 + line);
        EXPECT_EQ(std::string(expected::legend_line(r.first_row) + r.first_column,
                              static_cast<std::size_t>(r.last_column - r.first_column + 1)),
                  oracle::key_lines[line].text);
        EXPECT_EQ(oracle::pointer_target(r.first_row, r.first_column).key, oracle::key_lines[line].key);
        EXPECT_EQ(oracle::pointer_target(r.first_row, r.last_column).key, oracle::key_lines[line].key);
        EXPECT_FALSE(oracle::pointer_target(r.first_row, r.last_column + 1).key.has_value());
        EXPECT_EQ(oracle::pointer_target(r.first_row, r.last_column).field, -1);
    }
}

TEST(PointerLoop, PressOnEachFieldsLabelNameAndRegionSelectsIt) {
    for (int f = 0; f < field_count; ++f) {
        const expected::Region label = expected::label_position(f);
        const expected::Region name = oracle::legend_name(f);
        const expected::Region region = expected::preview_region(f);
        const int spots[][2] = {
            {label.first_row, label.first_column},     {label.first_row, label.last_column},
            {name.first_row, name.first_column},       {name.first_row, name.last_column},
            {region.first_row, region.first_column},   {region.last_row, region.last_column},
            {region.first_row, region.last_column},    {region.last_row, region.first_column},
        };
        for (const auto& spot : spots) {
            // From the field before it, and from itself.
            expect_press((f + field_count - 1) % field_count, spot[0], spot[1]);
            expect_press(f, spot[0], spot[1]);
        }
    }
}

TEST(PointerLoop, PressOnEveryChartCellGivesTheSelectedFieldItsValue) {
    for (int row = 17; row <= 24; ++row) {
        for (int column = 0; column < 80; ++column) {
            // Every cell of every label: the first, the last and the middle
            // ones, on a field of each column of the legend.
            if (column % 5 == 1 || column % 5 == 3) continue;
            expect_press((row + column) % 2 == 0 ? 2 : 5, row, column);
        }
    }
}

TEST(PointerLoop, ChartPressTakesEndsOfTheRangeAsKeysWould) {
    // Value 0 on a field holding 127 and 127 on one holding 0, then the keys
    // go on from the new value.
    std::int16_t fields[field_count] = {127, 0, 7, 7, 7, 7, 7};
    EditRun run = edit(fields, {press(17, 0), key(kUp), key(kEnter), press(24, 79), key(kDown)});
    EXPECT_EQ(run.fields[0], 127);  // 0, then Up wraps to 127
    EXPECT_EQ(run.fields[1], 0);    // 127, then Down wraps to 0
    fields[0] = 0;
    EXPECT_EQ(expected::differences(run.screens[1], expected::editor_screen(fields, 0)), "");
}

TEST(PointerLoop, WheelStepsAsUpAndDownAndWraps) {
    struct Case {
        std::int16_t start;
        int notches;
        std::vector<std::int16_t> after_each;
    };
    const Case cases[] = {
        {0, -1, {127}},
        {127, 1, {0}},
        {1, -3, {0, 127, 126}},
        {126, 3, {127, 0, 1}},
        {-1, 1, {0}},
        {0x8F, -1, {0x8E}},
        {32767, 1, {-32768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " by " + std::to_string(c.notches));
        std::int16_t fields[field_count];
        std::copy(std::begin(expected::color_defaults), std::end(expected::color_defaults), fields);
        fields[4] = c.start;
        std::vector<Input> inputs = enters(4);
        inputs.push_back(wheel(c.notches));
        const EditRun run = edit(fields, inputs, true, 4);
        oracle::EditorModel model = model_of(fields, 4);
        // One notch per pass, each as its key would step; all of them
        // redraw the one label and region.
        ASSERT_EQ(run.screens.size(), 5u + 1u);
        for (const std::int16_t after : c.after_each) {
            model.turn_wheel(c.notches < 0);
            EXPECT_EQ(model.fields()[4], after);
        }
        EXPECT_EQ(redraw_report(run.screens[5], model, oracle::redraw_of_notch(4)), "");
        EXPECT_EQ(run.fields[4], c.after_each.back());
        EXPECT_EQ(run.end, key_esc);
    }
}

TEST(PointerLoop, EachNotchIsAPassOfItsOwn) {
    std::int16_t fields[field_count] = {10, 0, 0, 0, 0, 0, 0};
    // Three notches down, and the key after them waits for all three.
    const EditRun run = edit(fields, {wheel(3), key(kF3)});
    EXPECT_EQ(run.end, key_f3);
    EXPECT_EQ(run.fields[0], 13);
    ASSERT_EQ(run.screens.size(), 2u);
}

TEST(PointerLoop, AnythingElseDoesNothingAndNeverEndsTheRun) {
    std::vector<Input> inputs = {
        press(20, 40, 1), press(20, 40, 2),  // right and middle buttons on the chart
        press(12, 52, 1),                    // the right button on a label
        release(20, 40), release(13, 52),
    };
    // The frames, the panel titles, the gaps between the panels and in the
    // legend, the blanks before and after the key lines and the blank row
    // above the chart.
    const int nowhere[][2] = {{0, 0},   {0, 15},  {0, 60}, {11, 20}, {11, 60}, {5, 0},   {5, 38},  {5, 39},
                              {5, 40},  {5, 79},  {12, 0}, {12, 39}, {13, 0},  {13, 25}, {13, 29}, {14, 0},
                              {14, 10}, {14, 39}, {15, 29}, {15, 39}, {13, 57}, {14, 57}, {16, 0}, {16, 79},
                              {12, 57}, {12, 79}, {25, 0},  {40, 100}};
    for (const auto& spot : nowhere) inputs.push_back(press(spot[0], spot[1]));
    inputs.push_back(wheel(0));
    const EditRun run = edit(expected::color_defaults, inputs, false, 0);
    EXPECT_EQ(run.end, key_esc);
    ASSERT_EQ(run.screens.size(), inputs.size() + 1) << "the run ended early";
    const oracle::EditorModel model = model_of(expected::color_defaults, 0);
    for (const auto& spot : nowhere) {
        const oracle::PointerTarget target = oracle::pointer_target(spot[0], spot[1]);
        EXPECT_EQ(target.chart_value, -1) << spot[0] << "," << spot[1];
        EXPECT_EQ(target.field, -1) << spot[0] << "," << spot[1];
    }
    EXPECT_EQ(redraw_report(run.screens.back(), model, oracle::Redraw{}), "");
    EXPECT_EQ(run.fields, std::vector<std::int16_t>(std::begin(expected::color_defaults),
                                                    std::end(expected::color_defaults)));
}

// What a left press does on each cell of the legend's rows, as their text
// lays it out: a digit selects that field, a, b and c act as F2, F3 and F10,
// a dot does nothing. Names and labels from their first letter to their
// last; the blanks between a name and its label, and after a key line, are
// nothing.
constexpr const char* legend_targets[4] = {
    //         1         2         3         4         5         6         7
    // 234567890123456789012345678901234567890123456789012345678901234567890123456789
    "........................................00000000000.00000.......................",
    ".aaaaaaaaaaaaaaaaaaaaaaaa...............11111111111.11111.4444444444444444.44444",
    ".bbbbbbbbb..............................222222222...22222.5555555555555555.55555",
    "ccccccccccccccccccccccccccccc...........33333333333.33333.6666666666.......66666",
};

TEST(PointerRules, TheLegendsTextsAreItsTargetsAndItsBlanksNothing) {
    for (int row = 12; row <= 15; ++row) {
        for (int column = 0; column < 80; ++column) {
            const char want = legend_targets[row - 12][column];
            const oracle::PointerTarget target = oracle::pointer_target(row, column);
            char got = '.';
            if (target.field >= 0) got = static_cast<char>('0' + target.field);
            if (target.key == oracle::Key::f2) got = 'a';
            if (target.key == oracle::Key::f3) got = 'b';
            if (target.key == oracle::Key::f10) got = 'c';
            EXPECT_EQ(got, want) << "at " << row << "," << column;
        }
    }
}

TEST(PointerLoop, PressOnEachCellOfTheLegendActsAsTheRulesSay) {
    // Fields away from the defaults, so that F2 shows; the second field
    // selected, so that selecting any other shows.
    const std::int16_t fields[field_count] = {1, 2, 3, 4, 5, 6, 0x123};
    for (int row = 12; row <= 15; ++row) {
        for (int column = 0; column < 80; ++column) {
            SCOPED_TRACE("press at " + std::to_string(row) + "," + std::to_string(column));
            const std::vector<Input> inputs = {key(kEnter), press(row, column)};
            const EditRun run = edit(fields, inputs, true, 1);
            oracle::EditorModel model = model_of(fields, 1);
            const oracle::Redraw redraw = oracle::redraw_of_press(model.selected(), row, column);
            model.press_at(row, column);
            // F3 and F10 end the loop at the press, as the keys do, and
            // redraw nothing; F2 redraws every label and region.
            EXPECT_EQ(run.end, model.ended() ? oracle::key_code(*model.ending()) : key_esc);
            ASSERT_EQ(run.screens.size(), inputs.size() + (model.ended() ? 0 : 1));
            EXPECT_EQ(redraw_report(run.after, model, redraw), "");
            EXPECT_EQ(run.fields, fields_of(model));
        }
    }
}

TEST(PointerLoop, WithoutAWheelNotchesDoNothing) {
    const EditRun run = edit(expected::color_defaults, {wheel(-2), wheel(1)}, false, 0);
    EXPECT_EQ(redraw_report(run.screens.back(), model_of(expected::color_defaults, 0), oracle::Redraw{}), "");
}

TEST(PointerLoop, KeysAndPointerTakeTheirTurnsInOrder) {
    const std::vector<Input> inputs = {key(kDown),  press(17, 26), key(kUp),     wheel(1),
                                       press(15, 45), key(kDown), press(13, 70), press(18, 0),
                                       key(kPageUp), key(kEnter)};
    const EditRun run = edit(expected::color_defaults, inputs);
    oracle::EditorModel model = model_of(expected::color_defaults, 0);
    model.press(oracle::Key::down);
    model.press_at(17, 26);  // value 5
    model.press(oracle::Key::up);
    model.turn_wheel(false);
    model.press_at(15, 45);  // Block Color's name
    model.press(oracle::Key::down);
    model.press_at(13, 70);  // Warning Messages' name
    model.press_at(18, 0);   // value 16
    model.press(oracle::Key::page_up);
    model.press(oracle::Key::enter);
    EXPECT_EQ(model.selected(), 5);
    EXPECT_EQ(model.fields()[4], 0);
    EXPECT_EQ(expected::differences(run.screens.back(), model.screen()), "");
    EXPECT_EQ(run.fields, fields_of(model));
}

TEST(PointerLoop, FollowsTheEditorsRulesOverRandomInputs) {
    // Keys, presses anywhere on the screen with any button, releases and
    // the wheel, mixed; the screen whenever the loop waits must be the
    // model's. A press on the F3 or F10 line ends a round as the model ends.
    const oracle::Key keys[] = {oracle::Key::up, oracle::Key::down, oracle::Key::page_up, oracle::Key::page_down,
                                oracle::Key::enter, oracle::Key::f2, oracle::Key::left, oracle::Key::tab};
    std::mt19937 random(13);
    for (int round = 0; round < 30; ++round) {
        oracle::EditorModel model = model_of(expected::color_defaults, 0);
        std::vector<Input> inputs;
        std::vector<expected::Screen> want{model.screen()};
        for (int i = 0; i < 80; ++i) {
            const int row = static_cast<int>(random() % 25);
            const int column = static_cast<int>(random() % 80);
            switch (random() % 5) {
            case 0: {
                const oracle::Key k = keys[random() % std::size(keys)];
                inputs.push_back(key(oracle::key_word(k)));
                model.press(k);
                break;
            }
            case 1:
            case 2:
                inputs.push_back(press(row, column));
                model.press_at(row, column);
                break;
            case 3: {
                const std::uint16_t button = static_cast<std::uint16_t>(1 + random() % 2);
                inputs.push_back(random() % 2 == 0 ? press(row, column, button) : release(row, column));
                break;
            }
            default: {
                const bool up = random() % 2 == 0;
                inputs.push_back(wheel(up ? -1 : 1, row, column));
                model.turn_wheel(up);
                break;
            }
            }
            if (model.ended()) break;
            want.push_back(model.screen());
        }
        const EditRun run = edit(expected::color_defaults, inputs);
        EXPECT_EQ(run.end, model.ended() ? oracle::key_code(*model.ending()) : key_esc) << "round " << round;
        ASSERT_EQ(run.screens.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(expected::differences(run.screens[i], want[i]), "") << "round " << round << " after input " << i;
        }
        EXPECT_EQ(run.fields, fields_of(model));
    }
}

TEST(PointerLoop, TheDriversCursorShowsWhileTheLoopWaits) {
    static std::vector<int> levels;
    levels.clear();
    reset_machine(true);
    detect_display();
    set_index = 1;
    clear_screen();
    draw_editor_screen();
    feed_inputs({press(20, 5), key(kDown), wheel(1)}, true,
                [](std::size_t) { levels.push_back(pc::emulated::machine.mouse.cursor_level); });
    start_pointer();
    run_editor();
    stop_pointer();
    EXPECT_EQ(levels, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(pc::emulated::machine.mouse.cursor_level, -1);
    EXPECT_FALSE(pc::emulated::machine.mouse.in_use) << "the driver was not reset at the end";
    EXPECT_EQ(has_pointer, 0);
}

TEST(PointerDriver, APressOnTheChartAndF10WriteThatValue) {
    ScratchDir dir;
    reset_machine(true);
    const auto original = make_target_bytes(60000, oracle::default_slots[oracle::mono_set].words,
                                            oracle::default_slots[oracle::color_set].words);
    write_file("vok.exe", original);
    // Text Area (slot 1) by its region, then value 0x42 from the chart.
    feed_inputs({press(3, 50), press(21, 10), key(kF10)});
    EXPECT_EQ(vokcolor_main(), 0);
    auto want = original;
    want[oracle::slot_offset(oracle::color_set, 1)] = 0x42;
    EXPECT_EQ(read_file("vok.exe"), want);
    EXPECT_FALSE(pc::emulated::machine.mouse.in_use);
}

TEST(PointerDriver, PressesOnTheKeyLinesEndAndWriteAsTheKeysDo) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> presses;  // after a Down on the first field
    };
    const Case cases[] = {
        {"F10 writes", {{15, 0}}},
        {"F10 at its last letter", {{15, 28}}},
        {"F3 quits", {{14, 1}}},
        {"F2 then F10 writes the defaults", {{13, 24}, {15, 14}}},
        {"F2 then F3 writes nothing", {{13, 1}, {14, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        reset_machine(true);
        const auto original = make_target_bytes(60000, oracle::default_slots[oracle::mono_set].words,
                                                oracle::default_slots[oracle::color_set].words);
        write_file("vok.exe", original);
        oracle::EditorModel model(original, oracle::color_set);
        std::vector<Input> inputs = {key(kDown)};
        model.press(oracle::Key::down);
        for (const auto& [row, column] : c.presses) {
            inputs.push_back(press(row, column));
            model.press_at(row, column);
        }
        ASSERT_TRUE(model.ended());
        // Keys after the ending press are never read.
        inputs.push_back(key(kDown));
        inputs.push_back(key(kF10));
        feed_inputs(inputs);
        EXPECT_EQ(vokcolor_main(), 0);
        EXPECT_EQ(read_file("vok.exe"), model.written());
        EXPECT_EQ(keys_read(), static_cast<int>(inputs.size()) - 2);
        EXPECT_EQ(expected::differences(current_screen(), expected::blank_screen()), "");
    }
}

TEST(PointerRules, TheseMasksHideTheMonochromePointerOnSomeCell) {
    struct Case {
        const char* name;
        std::uint16_t screen_mask, cursor_mask;
    };
    const Case cases[] = {
        {"the driver's own: colours turned over", pc::emulated::default_screen_mask, pc::emulated::default_cursor_mask},
        {"reverse and intensity turned over: not on blank reverse cells", 0x88FF, 0x7800},
        {"XOR 7Fh: not on blanks whose attribute stays plain", 0xFFFF, 0x7F00},
        {"always bright reverse: not on reverse cells", 0x00FF, 0x7F00},
        {"a full block: as a blank reverse cell", 0x0000, 0x07DB},
    };
    for (const Case& c : cases) EXPECT_NE(oracle::where_text_pointer_hides(c.screen_mask, c.cursor_mask), "") << c.name;
}

TEST(PointerDriver, OnAMonochromeDisplayThePointerShowsOnEveryCell) {
    const auto& mouse = pc::emulated::machine.mouse;
    for (const bool color : {false, true}) {
        SCOPED_TRACE(color ? "colour" : "monochrome");
        reset_machine(color);
        detect_display();
        feed_inputs({});
        start_pointer();
        ASSERT_EQ(has_pointer, 1);
        if (color) {
            EXPECT_EQ(mouse.screen_mask, pc::emulated::default_screen_mask);
            EXPECT_EQ(mouse.cursor_mask, pc::emulated::default_cursor_mask);
        } else {
            EXPECT_EQ(oracle::where_text_pointer_hides(mouse.screen_mask, mouse.cursor_mask), "");
        }
        stop_pointer();
        EXPECT_EQ(mouse.screen_mask, pc::emulated::default_screen_mask) << "the reset puts the driver's own back";
    }
}

TEST(PointerDriver, WithoutADriverTheKeysAloneAreRead) {
    reset_machine(true);
    detect_display();
    start_pointer();
    EXPECT_EQ(has_pointer, 0);
    feed_keys({kDown});
    EXPECT_EQ(read_input().key, key_code_of(kDown));
    stop_pointer();
}
