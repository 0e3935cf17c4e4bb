// vokcolor.exe on the Windows console, run under wine in a pseudo console
// by the driver (driver.cpp): the keys and the mouse as input records, the
// screen as the console's buffer holds it, the target read back afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "editor_model.h"
#include "endings.h"
#include "expected_screen.h"
#include "keys.h"
#include "palette.h"
#include "pointer_rules.h"
#include "target_layout.h"
#include "virtual_keys.h"

namespace fs = std::filesystem;

namespace {

using oracle::Bytes;
using oracle::Key;
using expected::Screen;

// The console's colours before each run: not the tool's plain 7, so that
// the end shows whose colours the cleared screen has.
constexpr unsigned own_attribute = 0x1E;

using windows_keys::grey;
using windows_keys::virtual_key;

// A script for the driver, built a step at a time.
class Script {
public:
    Script& key(Key k) {
        const std::uint16_t word = oracle::key_word(k);
        line("key %x %x %x %x", virtual_key(k), word >> 8u, word & 0xFFu, grey(k) ? 0x100u : 0u);
        return *this;
    }
    // One record of the key held down, `count` times over (its repeat count).
    Script& key(Key k, unsigned count) {
        const std::uint16_t word = oracle::key_word(k);
        line("key %x %x %x %x %u", virtual_key(k), word >> 8u, word & 0xFFu, grey(k) ? 0x100u : 0u, count);
        return *this;
    }
    Script& raw_key(unsigned vk, unsigned scan, unsigned character, unsigned state) {
        line("key %x %x %x %x", vk, scan, character, state);
        return *this;
    }
    // A press and release of the left button at a window cell.
    Script& click(int row, int column) {
        line("mouse %d %d %x %x", column, row, 1u, 0u);
        line("mouse %d %d %x %x", column, row, 0u, 0u);
        return *this;
    }
    Script& press(int row, int column, unsigned buttons) {
        line("mouse %d %d %x %x", column, row, buttons, 0u);
        line("mouse %d %d %x %x", column, row, 0u, 0u);
        return *this;
    }
    // One notch: up away from the user, as the console's delta counts.
    Script& wheel(int row, int column, bool up) {
        line("mouse %d %d %x %x", column, row, (up ? 120u : static_cast<unsigned>(-120 & 0xFFFF)) << 16, 4u);
        return *this;
    }
    Script& screen() { return text("screen"); }
    Script& ctrl_c() { return text("ctrl-c"); }
    Script& hold(const std::string& name) { return text("hold " + name); }
    Script& text(const std::string& s) {
        out_ << s << "\n";
        return *this;
    }
    std::string str() const { return out_.str(); }

private:
    template <class... Args>
    void line(const char* format, Args... args) {
        // The longest line, a mouse record with two full-width decimal and two full-width
        // hexadecimal numbers, stays under 50 characters, so 96 leave room. A longer format would
        // be cut off silently by snprintf.
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, format, args...);
        out_ << buffer << "\n";
    }
    std::ostringstream out_;
};

struct Scenario {
    explicit Scenario(std::optional<Bytes> t) : target(std::move(t)) {}
    std::optional<Bytes> target;  // no vok.exe without one
    Script script;
    Script before;  // played before the tool starts
    std::string target_name = "vok.exe";
    bool read_only = false;
    bool target_is_directory = false;
    int columns = 80;
    int rows = 25;
    std::string wine_debug = "-all";  // WINEDEBUG: what wine traces into driver.log
};

struct Outcome {
    int driver_status = -1;  // 0 when the driver played the whole script
    std::string status;      // the tool's exit status, or "hung"
    std::vector<Screen> screens;
    std::vector<std::vector<std::uint16_t>> attributes;  // each screen's attribute words
    std::optional<Screen> final_screen;
    std::vector<std::uint16_t> final_attributes;
    std::optional<Bytes> target;
    fs::path dir;  // where the run left its files
};

// A file that cannot be opened gives nullopt, whereas an empty file gives an empty Bytes, so a
// lost target and a truncated one remain distinct.
std::optional<Bytes> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A line the driver left: a palette's 16 colours (or "none" where the
// console tells none), a buffer's size.
std::string driver_line(const Outcome& outcome, const std::string& name) {
    std::ifstream in(outcome.dir / name);
    std::string line;
    std::getline(in, line);
    return line;
}

// A dump of the driver's: UTF-16 and attribute a cell, then the cursor.
bool read_screen(const fs::path& path, Screen& screen, std::vector<std::uint16_t>& attributes) {
    const auto bytes = read_bytes(path);
    constexpr std::size_t cells = expected::rows * expected::columns;
    // The driver writes four bytes a cell and four for the cursor, so 80 x 25 cells make 2000 * 4
    // + 4 = 8004 bytes. A missing or incomplete dump returns false, which is also how run()
    // notices that there are no more screens.
    if (!bytes || bytes->size() != cells * 4 + 4) return false;
    // Reads the i-th 16-bit word, low byte first: bytes 34 12 in the file give 0x1234.
    const auto word = [&](std::size_t i) { return static_cast<std::uint16_t>((*bytes)[2 * i] | ((*bytes)[2 * i + 1] << 8)); };
    std::vector<std::uint8_t> video(cells * 2);
    attributes.assign(cells, 0);
    for (std::size_t i = 0; i < cells; ++i) {
        // Cell i is words 2i and 2i + 1 of the dump. The image takes a code page 437 byte and the
        // low attribute byte; the whole attribute word is kept aside, so that bits above the low
        // byte are not lost to the caller.
        video[2 * i] = expected::cp437(word(2 * i));
        attributes[i] = word(2 * i + 1);
        video[2 * i + 1] = static_cast<std::uint8_t>(attributes[i] & 0xFF);
    }
    // The cursor's words follow the cells, 4000 and 4001 for 2000 cells. The driver writes 0xFFFF
    // for a hidden cursor, which becomes 255 here, a place outside the image.
    const int row = word(2 * cells), column = word(2 * cells + 1);
    screen = expected::screen_of_video(video.data(), row == 0xFFFF ? 255 : row, column == 0xFFFF ? 255 : column);
    return true;
}

// Makes one shell word of the string. Nothing is special between single quotes but the quote
// itself, which is written as a closing quote, an escaped one and an opening one: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Wine's drive Z: is the root.
std::string windows_path(const fs::path& path) {
    std::string s = "Z:" + path.string();
    for (char& c : s) {
        if (c == '/') c = '\\';
    }
    return s;
}

Outcome run(const Scenario& scenario) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    const fs::path dir = fs::path(VOK_WINDOWS_RUNS) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path target = dir / scenario.target_name;
    if (scenario.target) {
        write_bytes(target, *scenario.target);
        // Wine shows a file that no one may write as read-only.
        if (scenario.read_only) fs::permissions(target, fs::perms::all, fs::perm_options::remove);
        if (scenario.read_only) fs::permissions(target, fs::perms::owner_read | fs::perms::group_read, fs::perm_options::add);
    }
    if (scenario.target_is_directory) fs::create_directory(target);
    {
        std::ofstream script(dir / "script.txt");
        script << "attribute " << std::hex << own_attribute << "\n"
               << scenario.before.str() << "tool " << windows_path(VOK_WINDOWS_TOOL) << "\n"
               << scenario.script.str();
    }
    const std::string command = "cd " + quoted(dir.string()) + " && WINEPREFIX=" + quoted(VOK_WINEPREFIX) +
                                " WINESERVER=" + quoted(VOK_WINESERVER) + " WINEDEBUG=" +
                                quoted(scenario.wine_debug) + " timeout -k 5 60 " +
                                quoted(VOK_WINE) + " " + quoted(VOK_WINDOWS_DRIVER) + " run " +
                                quoted(windows_path(dir)) + " " + std::to_string(scenario.columns) + " " +
                                std::to_string(scenario.rows) + " >driver.log 2>&1";
    int result = std::system(command.c_str());
    // The driver could not start its own inner half (93), so the tool never
    // ran: seen once, the first start in a prefix made moments before, on
    // a loaded machine. Once more.
    if (WIFEXITED(result) && WEXITSTATUS(result) == 93) result = std::system(command.c_str());

    Outcome outcome;
    outcome.dir = dir;
    outcome.driver_status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    if (std::ifstream in(dir / "status.txt"); in) std::getline(in, outcome.status);
    for (int n = 0;; ++n) {
        Screen screen;
        std::vector<std::uint16_t> attributes;
        if (!read_screen(dir / ("screen" + std::to_string(n) + ".bin"), screen, attributes)) break;
        outcome.screens.push_back(screen);
        outcome.attributes.push_back(attributes);
    }
    Screen final_screen;
    if (read_screen(dir / "final.bin", final_screen, outcome.final_attributes)) outcome.final_screen = final_screen;
    if (scenario.read_only && fs::exists(target)) fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
    if (fs::is_regular_file(target)) outcome.target = read_bytes(target);
    return outcome;
}

::testing::AssertionResult same_screen(const Screen& got, const Screen& want) {
    const std::string report = expected::differences(got, want);
    if (report.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\n" << report;
}

// The last image: `want` (attribute 7 throughout) in the console's own
// colours.
void expect_end(const Outcome& outcome, const Screen& want) {
    // A fatal assertion leaves only this function, not the test that called it; it guards the
    // dereference below.
    ASSERT_TRUE(outcome.final_screen.has_value()) << "no screen after the end";
    Screen got = *outcome.final_screen;
    for (std::size_t i = 0; i < outcome.final_attributes.size(); ++i) {
        // Cells are stored row by row, so with 80 columns index 165 is row 2, column 5.
        const int row = static_cast<int>(i) / expected::columns, column = static_cast<int>(i) % expected::columns;
        EXPECT_EQ(outcome.final_attributes[i], own_attribute) << "row " << row << " column " << column;
        // The expected image has attribute 7, so a cell in the console's own colour is changed to
        // 7 in the copy before the comparison. A cell of another colour is left as it is and shows
        // up as a difference.
        if (outcome.final_attributes[i] == own_attribute) got.cells[row][column].attribute = 0x07;
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_TRUE(same_screen(got, want));
}

// Words a real block never holds, to show the other set goes back as read.
constexpr oracle::Slots odd_words = {{0x1234, -1, -32768, 0x00FF, 0x0100, 0x7FFF, 0x0001}};
constexpr oracle::Slots colour_defaults = oracle::default_slots[oracle::color_set];

// A target of 60000 bytes whose color set holds the defaults and whose other set holds the odd
// words. The tests edit the color set, so a change to the odd words shows that the wrong part of
// the file was written.
Bytes sample() {
    return oracle::make_target(60000, odd_words, colour_defaults);
}

TEST(WindowsConsole, KeysChangeTheScreenAsTheEditorRulesSay) {
    const Bytes target = sample();
    oracle::EditorModel model(target, oracle::color_set);
    const Key keys[] = {Key::down, Key::page_down, Key::enter, Key::up, Key::page_up, Key::enter, Key::enter,
                        Key::f2, Key::down, Key::f1, Key::left};
    Scenario scenario(target);
    scenario.script.screen();
    // The first image is taken before any key, so there is one more image than keys, and image i
    // belongs to key i - 1.
    std::vector<Screen> want = {model.screen()};
    for (const Key k : keys) {
        scenario.script.key(k).screen();
        model.press(k);
        want.push_back(model.screen());
    }
    // F10 ends the tool, so no screen step follows it; the driver's final dump, checked by
    // expect_end, covers what is left on the console.
    scenario.script.key(Key::f10);
    model.press(Key::f10);
    const Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.driver_status, 0);
    EXPECT_EQ(outcome.status, "0");
    ASSERT_EQ(outcome.screens.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i == 0 ? std::string("start") : std::string("after ") + oracle::name_of(keys[i - 1]));
        EXPECT_TRUE(same_screen(outcome.screens[i], want[i]));
    }
    EXPECT_EQ(outcome.target, model.written());
    expect_end(outcome, expected::blank_screen());
}

TEST(WindowsConsole, PointerPressesAndTheWheelAsTheEditorRulesSay) {
    const Bytes target = sample();
    oracle::EditorModel model(target, oracle::color_set);
    Scenario scenario(target);
    std::vector<Screen> want;
    std::vector<std::string> what;
    const auto click = [&](int row, int column, const std::string& name) {
        scenario.script.click(row, column).screen();
        model.press_at(row, column);
        want.push_back(model.screen());
        what.push_back(name);
    };
    const auto wheel = [&](bool up) {
        scenario.script.wheel(20, 40, up).screen();
        model.turn_wheel(up);
        want.push_back(model.screen());
        what.push_back(up ? "wheel up" : "wheel down");
    };
    click(21, 12, "a chart value");
    click(7, 50, "Block Color's region");
    wheel(true);
    const expected::Region entry = oracle::legend_name(5);
    click(entry.first_row, entry.first_column, "the name Mode/Information");
    wheel(false);
    wheel(false);
    const expected::Region label = expected::label_position(1);
    click(label.first_row, label.last_column, "File Header's number");
    click(16, 40, "the blank row");
    click(14, 50, "the blanks after Text Area");
    click(13, 74, "the blank before Warning Messages' number");
    scenario.script.press(22, 30, 2).screen();  // the right button
    want.push_back(model.screen());
    what.push_back("the right button");
    const expected::Region f2_line = oracle::key_line_region(0);
    click(f2_line.first_row, f2_line.last_column, "the line of F2");
    wheel(true);
    // The line of F10 ends the run as the key does.
    const expected::Region f10_line = oracle::key_line_region(2);
    scenario.script.click(f10_line.first_row, f10_line.first_column);
    model.press_at(f10_line.first_row, f10_line.first_column);
    ASSERT_TRUE(model.ended());
    const Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.status, "0");
    ASSERT_EQ(outcome.screens.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("after " + what[i]);
        EXPECT_TRUE(same_screen(outcome.screens[i], want[i]));
    }
    EXPECT_EQ(outcome.target, model.written());
}

// The endings of the oracle's table that the console has: the keys, Ctrl-C
// (the console's control event) and a target that cannot be found.
class WindowsEnding : public ::testing::TestWithParam<oracle::Ending> {};

TEST_P(WindowsEnding, DoesWhatTheTableOfEndingsSays) {
    const oracle::Ending& e = GetParam();
    // For a failure the target is left out altogether, so the tool has nothing to open and the
    // outcome must have no target either: the run may not create one.
    const bool has_target = e.kind != oracle::EndingKind::failure;
    const Bytes target = sample();
    oracle::EditorModel model(target, oracle::color_set);
    Scenario scenario(has_target ? std::optional<Bytes>(target) : std::nullopt);
    for (const Key k : {Key::down, Key::page_down, Key::f2, Key::down, Key::enter, Key::up}) {
        scenario.script.key(k);
        model.press(k);
    }
    if (e.kind == oracle::EndingKind::key) {
        scenario.script.key(e.key);
        model.press(e.key);
    } else if (e.kind == oracle::EndingKind::signal) {
        // The driver waits until the tool has read the keys before it types Ctrl-C, so the signal
        // cannot overtake them. The model is not told of it; what it has written up to then is
        // what the file must hold.
        scenario.script.ctrl_c();
    }
    const Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.driver_status, 0);
    EXPECT_EQ(outcome.status, std::to_string(e.status));
    EXPECT_EQ(outcome.target, has_target ? std::optional<Bytes>(model.written()) : std::nullopt);
    // An ending without a message must leave a blank screen, one with a message just that message,
    // both in the console's own colours.
    expect_end(outcome, e.message ? expected::message_screen(e.message) : expected::blank_screen());
}

std::vector<oracle::Ending> console_endings() {
    std::vector<oracle::Ending> out;
    for (const oracle::Ending& e : oracle::endings()) {
        // Of the endings by signal only SIGINT is kept, as the driver can produce it with Ctrl-C.
        // Making a std::string of the literal has the names compared by their characters.
        if (e.kind == oracle::EndingKind::key || e.kind == oracle::EndingKind::failure || e.name == std::string("SIGINT")) {
            out.push_back(e);
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Endings, WindowsEnding, ::testing::ValuesIn(console_endings()),
                         [](const ::testing::TestParamInfo<oracle::Ending>& p) { return std::string(p.param.name); });

// Esc as wine gives it, with no character: the key is the virtual key's.
TEST(WindowsConsole, EscWithoutItsCharacterQuits) {
    const Bytes target = sample();
    Scenario scenario(target);
    // The plain key method would send Esc with the character from its word, so the record is
    // written out with 0 in its place. Down comes first, and the target must still be unchanged,
    // as Esc ends the run without writing.
    scenario.script.key(Key::down).raw_key(0x1B, 0x01, 0, 0);
    const Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.status, "0");
    EXPECT_EQ(outcome.target, target);
}

struct Refusal {
    const char* name;
    Scenario scenario;
    const char* message;
};

// The parameter is an index into refusals(), which builds its list anew at each call; the order of
// the list must therefore be the same every time.
class WindowsRefusal : public ::testing::TestWithParam<int> {};

std::vector<Refusal> refusals() {
    std::vector<Refusal> out;
    {
        Refusal r{"ReadOnlyAttribute", Scenario(sample()), "Cannot find vok.exe"};
        r.scenario.read_only = true;
        out.push_back(std::move(r));
    }
    {
        // The scenario has no target, since run() would otherwise write a file first where the
        // directory has to go.
        Refusal r{"DirectoryNamedVokExe", Scenario(std::nullopt), "Cannot find vok.exe"};
        r.scenario.target_is_directory = true;
        out.push_back(std::move(r));
    }
    {
        Refusal r{"HeldOpenByAnother", Scenario(sample()), "vok.exe is in use"};
        // The hold belongs to the steps before the tool starts, so the file is already open when
        // the tool tries to open it. The driver does not close that handle, so it lasts until the
        // driver ends.
        r.scenario.before.hold("vok.exe");
        out.push_back(std::move(r));
    }
    // One byte less than the end of the block is the longest file that must still be refused, so
    // this checks the limit itself.
    out.push_back({"TooShort", Scenario(oracle::make_target(oracle::block_end - 1, odd_words, colour_defaults)),
                   "vok.exe is too short to hold a color block"});
    return out;
}

// The target is left as it was, the message shows and the status is 1;
// the key waiting is never read.
TEST_P(WindowsRefusal, ShowsItsMessageAndWritesNothing) {
    Refusal r = std::move(refusals()[static_cast<std::size_t>(GetParam())]);
    Scenario scenario = std::move(r.scenario);
    scenario.script.key(Key::f10);
    // Copied from the scenario before the run. For the directory case it is empty, and so must be
    // what is read back.
    const std::optional<Bytes> before = scenario.target;
    const Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.status, "1");
    EXPECT_EQ(outcome.target, before);
    expect_end(outcome, expected::message_screen(r.message));
}

// The upper end of the range is exclusive: four refusals give the indexes 0 to 3.
INSTANTIATE_TEST_SUITE_P(Targets, WindowsRefusal, ::testing::Range(0, static_cast<int>(refusals().size())),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return std::string(refusals()[static_cast<std::size_t>(p.param)].name);
                         });

TEST(WindowsConsole, UpperCaseNameIsFoundAndWritten) {
    Scenario scenario(sample());
    // The host may tell upper from lower case in file names. The outcome is read back under this
    // same name, so a write to a new file called vok.exe would not pass for a change to this one.
    scenario.target_name = "VOK.EXE";
    scenario.script.key(Key::down).key(Key::f10);
    oracle::EditorModel model(*scenario.target, oracle::color_set);
    model.press(Key::down);
    model.press(Key::f10);
    const Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.status, "0");
    EXPECT_EQ(outcome.target, model.written());
}

// While the run has it open, no other program can take vok.exe away: the
// rename fails, and F10 writes into the file that was read.
TEST(WindowsConsole, TargetCannotBeRenamedAwayDuringTheRun) {
    const Bytes target = sample();
    Scenario scenario(target);
    // The driver lets the tool read Down before it tries the rename, so the file is already open
    // by then. It ignores whether the rename worked; the test finds out from the files afterwards.
    scenario.script.key(Key::down).text("rename vok.exe moved.exe").key(Key::f10);
    oracle::EditorModel model(target, oracle::color_set);
    model.press(Key::down);
    model.press(Key::f10);
    const Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.status, "0");
    EXPECT_EQ(outcome.target, model.written());
    // The path is put together as in run(), without replacing slashes, which works because the
    // name of a plain test has none.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    EXPECT_FALSE(fs::exists(fs::path(VOK_WINDOWS_RUNS) / (std::string(info->test_suite_name()) + "." + info->name()) /
                            "moved.exe"));
}

// 24 rows show the image without its blank row 16.
TEST(WindowsConsole, TwentyFourRowsDropTheBlankRow) {
    const Bytes target = sample();
    Scenario scenario(target);
    scenario.rows = 24;
    scenario.script.key(Key::down).screen().key(Key::esc);
    oracle::EditorModel model(target, oracle::color_set);
    model.press(Key::down);
    const Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.status, "0");
    ASSERT_EQ(outcome.screens.size(), 1u);
    const Screen want = model.screen();
    const Screen& got = outcome.screens[0];
    for (int row = 0; row < 24; ++row) {
        // Rows 0 to 15 match directly and later ones are one further down in the image: console
        // row 16 shows image row 17, and row 23 shows 24. The dump has a 25th row too, but it lies
        // outside this console and is not compared.
        const int image_row = row < 16 ? row : row + 1;
        for (int column = 0; column < expected::columns; ++column) {
            ASSERT_EQ(got.cells[row][column], want.cells[image_row][column]) << "row " << row << " column " << column;
        }
    }
    // The cursor's row is compared without that shift, which is right as long as the cursor is
    // hidden or above the row left out.
    EXPECT_EQ(got.cursor_row, want.cursor_row);
    EXPECT_EQ(got.cursor_column, want.cursor_column);
}

// A key held down comes as one record with a count: each repeat is a key,
// however many there are; a count of 0 is still the key once.
TEST(WindowsConsole, AKeyRecordsRepeatCountIsTakenWhole) {
    struct Case {
        Key key;
        unsigned count;
        int presses;
    };
    const Case cases[] = {{Key::down, 3, 3}, {Key::down, 0, 1}, {Key::down, 100, 100}, {Key::page_up, 2, 2},
                          {Key::up, 300, 300}};
    const Bytes target = sample();
    oracle::EditorModel model(target, oracle::color_set);
    Scenario scenario(target);
    std::vector<Screen> want;
    for (const Case& c : cases) {
        scenario.script.key(c.key, c.count).screen();
        for (int i = 0; i < c.presses; ++i) model.press(c.key);
        want.push_back(model.screen());
    }
    scenario.script.key(Key::f10);
    model.press(Key::f10);
    const Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.status, "0");
    ASSERT_EQ(outcome.screens.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(std::string(oracle::name_of(cases[i].key)) + " x " + std::to_string(cases[i].count));
        EXPECT_TRUE(same_screen(outcome.screens[i], want[i]));
    }
    EXPECT_EQ(outcome.target, model.written());
}

// The text of the rows that hold the notice, joined with one space a row.
std::string notice_text(const Screen& screen, int columns) {
    std::string text;
    for (int row = 0; row < 3; ++row) {
        std::string line;
        for (int column = 0; column < columns; ++column) line += static_cast<char>(screen.cells[row][column].character);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // Trailing blanks are already cut, and the joining space is added only before a later row
        // that has text. Rows "ab  ", "" and "cd" thus give "ab cd", with no double space for the
        // empty one.
        text += (row > 0 && !line.empty() ? " " : "") + line;
    }
    return text;
}

// Alt+3 and Alt+0 as the console gives them: keys of their own here, not
// the terminals' stand-ins for F3 and F10.
constexpr unsigned left_alt = 0x0002;
Script& alt_digit(Script& script, char digit) {
    const unsigned scan = digit == '0' ? 0x0Bu : static_cast<unsigned>(digit - '1' + 2);
    return script.raw_key(static_cast<unsigned>(digit), scan, static_cast<unsigned>(digit), left_alt);
}

// While only the notice shows, the endings that write nothing end the run
// as they always do, and with the status they always give.
TEST(WindowsConsole, SmallConsoleShowsTheNoticeAndTheEndingsStillEnd) {
    struct Case {
        const char* name;
        std::optional<Key> key;  // none: Ctrl-C
        const char* status;
    };
    const Case cases[] = {{"Esc", Key::esc, "0"}, {"F3", Key::f3, "0"}, {"Ctrl-C", std::nullopt, "130"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes target = sample();
        Scenario scenario(target);
        scenario.columns = 72;
        scenario.rows = 20;
        scenario.script.screen().key(Key::down);
        if (c.key) scenario.script.key(*c.key);
        else scenario.script.ctrl_c();
        const Outcome outcome = run(scenario);
        EXPECT_EQ(outcome.status, c.status);
        ASSERT_EQ(outcome.screens.size(), 1u);
        EXPECT_EQ(notice_text(outcome.screens[0], 72),
                  "vokcolor needs a window of at least 80 x 24; this one is 72 x 20. Esc quits.");
        EXPECT_EQ(outcome.target, target);
    }
}

// Made smaller during the run the console shows the notice; what the user
// does there that cannot be seen is dropped (keys, F10 included, presses
// and the wheel), and made large again it shows the image as it was.
TEST(WindowsConsole, UnderTheNoticeOnlyTheEndingsActAndResizeRepaints) {
    const Bytes target = sample();
    Scenario scenario(target);
    scenario.script.text("resize 75 22").screen();
    for (const Key k : {Key::down, Key::page_down, Key::enter, Key::f2, Key::f10}) scenario.script.key(k);
    scenario.script.key(Key::up, 5);
    alt_digit(scenario.script, '0');
    alt_digit(scenario.script, '3');
    scenario.script.click(21, 12).click(7, 50).wheel(20, 40, true);
    scenario.script.text("resize 80 25").screen().key(Key::down).key(Key::f10);
    oracle::EditorModel model(target, oracle::color_set);
    const Screen want = model.screen();
    model.press(Key::down);
    model.press(Key::f10);
    const Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.status, "0");
    ASSERT_EQ(outcome.screens.size(), 2u);
    EXPECT_EQ(notice_text(outcome.screens[0], 75),
              "vokcolor needs a window of at least 80 x 24; this one is 75 x 22. Esc quits.");
    EXPECT_TRUE(same_screen(outcome.screens[1], want));
    EXPECT_EQ(outcome.target, model.written());
}

// A window made smaller leaves the console's buffer as it was, larger than
// the window, which would then show scroll bars and have less room: the
// tool's buffer takes the window's size again, and made large again the
// window shows the image.
TEST(WindowsConsole, AWindowMadeSmallerHasTheToolsBufferTakeItsSize) {
    const Bytes target = sample();
    Scenario scenario(target);
    scenario.script.text("window 80 20").screen().text("resize 80 25").screen().key(Key::down).key(Key::f10);
    oracle::EditorModel model(target, oracle::color_set);
    const Screen want = model.screen();
    model.press(Key::down);
    model.press(Key::f10);
    const Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.status, "0");
    ASSERT_EQ(outcome.screens.size(), 2u);
    EXPECT_EQ(notice_text(outcome.screens[0], 80),
              "vokcolor needs a window of at least 80 x 24; this one is 80 x 20. Esc quits.");
    EXPECT_EQ(driver_line(outcome, "size0.txt"), "80 x 20 in 80 x 20");
    EXPECT_TRUE(same_screen(outcome.screens[1], want));
    EXPECT_EQ(driver_line(outcome, "size1.txt"), "80 x 25 in 80 x 25");
    EXPECT_EQ(outcome.target, model.written());
}

// A target's block may hold any word: the attribute byte of a field with
// bit 7 set (0x8F, 0xFF) reaches the console's cells whole, as the
// console's word for them (bit 7 the bright background).
TEST(WindowsConsole, AttributesWithBitSevenReachTheCellsWhole) {
    const oracle::Slots colours = {{0x8F, 0xFF, 0x17, 0x7F, 0x0F, 0x1A, 0xC4}};
    const Bytes target = oracle::make_target(60000, odd_words, colours);
    oracle::EditorModel model(target, oracle::color_set);
    Scenario scenario(target);
    scenario.script.screen().key(Key::enter).screen().key(Key::esc);
    std::vector<Screen> want = {model.screen()};
    model.press(Key::enter);
    want.push_back(model.screen());
    const Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.status, "0");
    ASSERT_EQ(outcome.screens.size(), want.size());
    int bit_seven_cells = 0;
    for (std::size_t n = 0; n < want.size(); ++n) {
        EXPECT_TRUE(same_screen(outcome.screens[n], want[n]));
        for (int row = 0; row < expected::rows; ++row) {
            for (int column = 0; column < expected::columns; ++column) {
                const std::uint16_t word = outcome.attributes[n][static_cast<std::size_t>(row * expected::columns + column)];
                const std::uint8_t attribute = want[n].cells[row][column].attribute;
                if (attribute >= 0x80) ++bit_seven_cells;
                ASSERT_EQ(word, attribute) << "screen " << n << " row " << row << " column " << column;
            }
        }
    }
    // The chart has none of them: the fields' regions and labels bring them.
    EXPECT_GT(bit_seven_cells, 2 * 38);
}



// Sixteen colours as the driver writes them: the console's form, blue in
// the high byte and red in the low.
std::string palette_text(const std::vector<unsigned>& colorrefs) {
    std::string text;
    for (const unsigned c : colorrefs) {
        char hex[12];
        std::snprintf(hex, sizeof hex, "%06X", c);
        text += (text.empty() ? "" : " ") + std::string(hex);
    }
    return text;
}

std::string vga_palette_text() {
    std::vector<unsigned> colorrefs;
    for (const int rgb : oracle::vga_rgb) {
        const auto c = static_cast<unsigned>(rgb);
        colorrefs.push_back((c >> 16 & 0xFFu) | (c & 0xFF00u) | (c & 0xFFu) << 16);
    }
    return palette_text(colorrefs);
}

// The tool's calls to the console, as wine traces them: the handles that
// SetConsoleScreenBufferInfoEx and SetConsoleActiveScreenBuffer were given
// by the thread that made a buffer active (the driver never does).
struct BufferCalls {
    std::vector<std::string> palettes_set;  // in order, before the first activation
    std::vector<std::string> activated;
};

BufferCalls tools_buffer_calls(const Outcome& outcome) {
    BufferCalls calls;
    std::ifstream in(outcome.dir / "driver.log");
    std::vector<std::pair<std::string, std::string>> lines;  // thread, rest
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(":trace:console:");
        if (colon == std::string::npos) continue;
        lines.emplace_back(line.substr(0, colon), line.substr(colon + 15));
    }
    // Wine prints a handle in the digits of the program's word: 8 or 16.
    const auto handle_of = [](const std::string& call) {
        const std::size_t from = call.find('(') + 1;
        return call.substr(from, call.find_first_of(",)", from) - from);
    };
    std::string tool_thread;
    for (const auto& [thread, call] : lines) {
        if (call.rfind("SetConsoleActiveScreenBuffer", 0) == 0) {
            tool_thread = thread;
            break;
        }
    }
    for (const auto& [thread, call] : lines) {
        if (thread != tool_thread) continue;
        if (call.rfind("SetConsoleActiveScreenBuffer", 0) == 0) calls.activated.push_back(handle_of(call));
        if (call.rfind("SetConsoleScreenBufferInfoEx", 0) == 0 && calls.activated.empty()) {
            calls.palettes_set.push_back(handle_of(call));
        }
    }
    return calls;
}

// The tool's buffer shows the PC's colours (brown AA5500, not the console's
// dark yellow); the user's buffer has its own palette back at the end, and
// its window its size. Wine's console keeps no palette (it reads as zeros and
// SetConsoleScreenBufferInfoEx passes no colours on), so there the trace
// shows the call instead: on the tool's own buffer, before it is shown.
TEST(WindowsConsole, TheToolsBufferHasTheVgaPaletteAndTheUsersKeepsItsOwn) {
    const Bytes target = sample();
    Scenario scenario(target);
    scenario.wine_debug = "trace+console";
    scenario.before.text("user-palette");
    scenario.script.screen().key(Key::down).key(Key::esc);
    const Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.status, "0");
    ASSERT_EQ(outcome.screens.size(), 1u);
    const std::string user = driver_line(outcome, "start-palette.txt");
    ASSERT_FALSE(user.empty()) << "no palette read before the run";
    EXPECT_EQ(driver_line(outcome, "final-palette.txt"), user);
    expect_end(outcome, expected::blank_screen());
    std::vector<unsigned> user_set;
    for (unsigned i = 0; i < 16; ++i) user_set.push_back(0x102030u + 0x010101u * i);  // as the driver sets it
    if (user == palette_text(user_set)) {
        EXPECT_EQ(driver_line(outcome, "palette0.txt"), vga_palette_text());
        return;
    }
    const BufferCalls calls = tools_buffer_calls(outcome);
    ASSERT_EQ(calls.activated.size(), 2u) << "its own buffer, then the user's";
    EXPECT_NE(calls.activated[0], calls.activated[1]);
    EXPECT_EQ(calls.palettes_set, std::vector<std::string>{calls.activated[0]});
}

}  // namespace
