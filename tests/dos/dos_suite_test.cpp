// VOKCOLOR.EXE on MS-DOS, run in DOSBox: a resident program (VOKTEST.COM)
// plays the key script and records the screen, a batch file records the
// exit status, and the target file is read back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "expected_screen.h"
#include "editor_model.h"
#include "endings.h"
#include "keys.h"
#include "messages.h"
#include "pointer_rules.h"
#include "target_layout.h"

namespace fs = std::filesystem;

namespace {

// BIOS key words, as the key player hands them to INT 16h.
std::uint16_t word(oracle::Key key) { return oracle::key_word(key); }
const std::uint16_t key_enter = word(oracle::Key::enter);
const std::uint16_t key_esc = word(oracle::Key::esc);
const std::uint16_t key_f2 = word(oracle::Key::f2);
const std::uint16_t key_f10 = word(oracle::Key::f10);
const std::uint16_t key_up = word(oracle::Key::up);
const std::uint16_t key_page_up = word(oracle::Key::page_up);
const std::uint16_t key_down = word(oracle::Key::down);
const std::uint16_t key_page_down = word(oracle::Key::page_down);
constexpr std::uint16_t screen_marker = 0x0000;  // VOKTEST writes the screen here
// A first word that gives the run a mouse driver, and a pointer record's.
constexpr std::uint16_t mouse_with_wheel = 0x00F0;
constexpr std::uint16_t mouse_without_wheel = 0x00F1;
constexpr std::uint16_t pointer_record = 0x00F2;

// A script with no ending key in it, such as F10 or Esc, leaves the run with this status and one
// screen more than it has markers: {} gives 1 screen, {Enter x4, marker, F2} gives 2.
constexpr int status_out_of_keys = 99;  // VOKTEST ended the program
constexpr std::size_t target_length = 60000;

using Set = oracle::Slots;  // slot order
// Index these by slot, not by place on the screen: the first field on the screen lives in slot 5.
// Use fields_of before comparing with a screen.
constexpr Set mono_defaults = oracle::default_slots[oracle::mono_set];
constexpr Set colour_defaults = oracle::default_slots[oracle::color_set];

// Field attributes in screen order.
struct Fields {
    // Signed 16-bit words as they stand in the file, not bytes, so that a value such as 0x123
    // survives until it is drawn.
    std::int16_t values[expected::field_count];
};

// Reorders, changes no value. For the slots {1, 2, 3, 4, 5, 6, 0x123}, values[0] is 6 (slot 5) and
// values[6] is 0x123 (slot 6).
Fields fields_of(const Set& set) {
    Fields fields;
    oracle::fields_of(set, fields.values);
    return fields;
}

using Bytes = oracle::Bytes;

// A stand-in for the editor: a byte pattern with the block at its place.
Bytes make_target(const Set& mono, const Set& colour, std::size_t length = target_length) {
    // The oracle takes the length first. The monochrome set comes before the colour one here,
    // matching set numbers 0 and 1 in slot_offset.
    return oracle::make_target(length, mono, colour);
}

// Set 0 is monochrome, 1 colour. The tests store a single byte at this offset: the words are low
// byte first, and the defaults and new values they use there fit in one byte.
std::size_t slot_offset(int set, int slot) { return oracle::slot_offset(set, slot); }

using expected::Screen;

// Chooses the display DOSBox emulates, and by that the set the tool edits: colour edits set 1,
// hercules set 0. A test must build its expectation from the matching defaults.
enum class Machine { colour, hercules };

// The tests fill this by position as {machine, target, keys}, so those three must stay first and
// in this order; a new member belongs at the end with a default.
struct Scenario {
    Machine machine = Machine::colour;
    std::optional<Bytes> target;  // no vok.exe without one
    std::vector<std::uint16_t> keys;
    std::string target_name = "vok.exe";  // as the host names it
    // Goes with an empty `target`, since the file and the directory would both take target_name.
    bool target_is_directory = false;
};

struct Outcome {
    bool finished = false;  // DOSBox ended on its own, within the bound
    int status = -1;        // the tool's exit status, -1 when none was recorded
    std::vector<Screen> screens;  // at each marker, and when the keys ran out
    std::optional<Screen> final_screen;  // after the tool had ended
    std::optional<Bytes> target;
    std::vector<int> keyboard_services;  // the INT 16h services the tool asked for
};

// A file that cannot be opened gives nullopt, an empty file gives empty Bytes; callers rely on the
// difference.
std::optional<Bytes> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binary, so that the CR LF pairs of the batch reach DOS exactly as written.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// DOS names are case-blind and DOSBox creates them in upper case.
std::optional<fs::path> find_case_blind(const fs::path& dir, const std::string& name) {
    // Looks in `dir` itself, not below it, and also matches directories, so a caller that needs a
    // file has to check for that. A missing `dir` throws.
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string n = entry.path().filename().string();
        std::string a = n, b = name;
        // Through unsigned char, because std::tolower is undefined for a negative char other than
        // EOF.
        std::transform(a.begin(), a.end(), a.begin(), [](unsigned char c) { return std::tolower(c); });
        std::transform(b.begin(), b.end(), b.begin(), [](unsigned char c) { return std::tolower(c); });
        if (a == b) return entry.path();
    }
    return std::nullopt;
}

std::optional<Screen> read_screen(const fs::path& dir, const std::string& name) {
    const auto path = find_case_blind(dir, name);
    if (!path) return std::nullopt;
    const auto bytes = read_file(*path);
    // 80 x 25 cells of two bytes, character and attribute, make 4000; two more bytes follow and
    // are passed on separately. Any other size counts as no screen at all, so a half-written file
    // is not compared.
    if (!bytes || bytes->size() != 4002) return std::nullopt;
    return expected::screen_of_video(bytes->data(), (*bytes)[4000], (*bytes)[4001]);
}

// The batch: install the key player, run the tool, record its status with a
// ladder of IF ERRORLEVEL (a redirection on a false IF would still truncate
// the file), then record the screen the tool left.
std::string run_batch() {
    std::ostringstream batch;
    // The key player has to be resident before the tool starts, or nothing would answer the tool's
    // requests for keys.
    batch << "@echo off\r\nVOKTEST I\r\nVOKCOLOR\r\n";
    // IF ERRORLEVEL n holds for every status of n or more, so the ladder must go downwards. For
    // status 1, the tests from 255 to 2 fail and the one for 1 jumps to e1; counting upwards, the
    // test for 0 would catch everything. As 0 holds for any status, nothing falls through the
    // ladder.
    for (int n = 255; n >= 0; --n) batch << "if errorlevel " << n << " goto e" << n << "\r\n";
    // Without the goto done, a run would go on into the labels below and overwrite RC.TXT, ending
    // with 0 each time.
    for (int n = 255; n >= 0; --n) batch << ":e" << n << "\r\necho " << n << " >RC.TXT\r\ngoto done\r\n";
    // VOKTEST D comes last because a further program sets an ERRORLEVEL of its own, which would
    // replace the tool's before the ladder read it. The exit closes the shell, so that DOSBox can
    // end by itself.
    batch << ":done\r\nVOKTEST D\r\nexit\r\n";
    return batch.str();
}

std::string dosbox_config(Machine machine, const fs::path& drive) {
    std::ostringstream conf;
    // The machine line is what differs between the two kinds of run. The speed is fixed rather
    // than adapted to the host, sound and ports are off, and the mounted path stands in double
    // quotes so that spaces in it survive. The autoexec section starts the batch with no one at
    // the keyboard.
    conf << "[sdl]\nfullscreen=false\n"
         << "[dosbox]\nmachine=" << (machine == Machine::hercules ? "hercules" : "svga_s3") << "\nmemsize=4\n"
         << "[cpu]\ncore=dynamic\ncycles=fixed 300000\n"
         << "[mixer]\nnosound=true\n"
         << "[midi]\nmpu401=none\nmididevice=none\n"
         << "[sblaster]\nsbtype=none\n"
         << "[gus]\ngus=false\n"
         << "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
         << "[joystick]\njoysticktype=none\n"
         << "[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n"
         << "[autoexec]\nmount c \"" << drive.string() << "\"\nc:\nRUN.BAT\nexit\n";
    return conf.str();
}

// Quotes a path for the POSIX shell. Within single quotes everything is literal but the quote
// itself, which is written by closing, escaping and reopening: it's becomes 'it'\''s'.
std::string quoted(const fs::path& path) {
    std::string out = "'";
    for (const char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string service_names(const std::vector<int>& services) {
    std::string out;
    char name[8];
    for (const int service : services) {
        std::snprintf(name, sizeof name, " %02Xh", service);
        out += name;
    }
    return out.empty() ? " none" : out;
}

// The keys come through the services every PC BIOS has: 00h to read, 01h to
// see whether one waits. The enhanced keyboard's 10h and 11h would hand the
// grey keys over with E0h in AL, which the key loop does not know.
void expect_plain_keyboard_services(const Outcome& outcome, const Scenario& scenario) {
    const std::vector<int>& used = outcome.keyboard_services;
    const bool other = std::any_of(used.begin(), used.end(), [](int s) { return s != 0x00 && s != 0x01; });
    EXPECT_FALSE(other) << "INT 16h services asked for:" << service_names(used);
    // A script that starts with a key, in a run that got through it (ended
    // by a key or out of them), had that key read with 00h; with a mouse to
    // watch as well, the tool looked for it with 01h first.
    const std::vector<std::uint16_t>& keys = scenario.keys;
    const bool mouse = !keys.empty() && (keys.front() == mouse_with_wheel || keys.front() == mouse_without_wheel);
    auto first = keys.begin() + (mouse ? 1 : 0);
    while (first != keys.end() && *first == screen_marker) ++first;
    const bool read_first = outcome.status == 0 || outcome.status == status_out_of_keys;
    if (first == keys.end() || *first == pointer_record || !read_first) return;
    const auto asked = [&](int service) { return std::find(used.begin(), used.end(), service) != used.end(); };
    EXPECT_TRUE(asked(0x00)) << "no key read with service 00h; asked for:" << service_names(used);
    if (mouse) {
        EXPECT_TRUE(asked(0x01)) << "no look for a key with service 01h; asked for:" << service_names(used);
    }
}

Outcome run_in_dosbox(const Scenario& scenario) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(VOK_DOS_RUNS) / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir);
    const fs::path drive = dir / "c";
    fs::create_directories(drive);
    fs::create_directories(dir / "home");
    fs::copy_file(VOK_DOS_IMAGE, drive / "VOKCOLOR.EXE");
    fs::copy_file(VOK_DOS_TEST_PROGRAM, drive / "VOKTEST.COM");
    if (scenario.target) write_file(drive / scenario.target_name, *scenario.target);
    if (scenario.target_is_directory) fs::create_directory(drive / scenario.target_name);
    Bytes keys;
    for (const std::uint16_t key : scenario.keys) {
        keys.push_back(static_cast<std::uint8_t>(key & 0xFF));
        keys.push_back(static_cast<std::uint8_t>(key >> 8));
    }
    write_file(drive / "KEYS.BIN", keys);
    write_file(drive / "RUN.BAT", run_batch());
    write_file(dir / "dosbox.conf", dosbox_config(scenario.machine, drive));

    // A hung run is cut short; the bound is generous for a loaded machine.
    const std::string command = "cd " + quoted(dir) + " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=" +
                                quoted(dir / "home") + " timeout -k 5 60 " + quoted(VOK_DOSBOX) + " -conf " +
                                quoted(dir / "dosbox.conf") + " >dosbox.log 2>&1";
    const int result = std::system(command.c_str());

    Outcome outcome;
    outcome.finished = WIFEXITED(result) && WEXITSTATUS(result) == 0;
    if (const auto rc = find_case_blind(drive, "RC.TXT")) {
        std::ifstream in(*rc);
        int status;
        if (in >> status) outcome.status = status;
    }
    for (int n = 0; n < 10; ++n) {
        auto screen = read_screen(drive, "SCREEN" + std::to_string(n) + ".BIN");
        if (!screen) break;
        outcome.screens.push_back(*screen);
    }
    outcome.final_screen = read_screen(drive, "FINAL.BIN");
    if (const auto target = find_case_blind(drive, "vok.exe"); target && fs::is_regular_file(*target)) {
        outcome.target = read_file(*target);
    }
    if (const auto log = find_case_blind(drive, "KEYBOARD.BIN")) {
        const auto used = read_file(*log);
        for (std::size_t service = 0; used && service < used->size(); ++service) {
            if ((*used)[service] != 0) outcome.keyboard_services.push_back(static_cast<int>(service));
        }
    }
    expect_plain_keyboard_services(outcome, scenario);
    return outcome;
}

// Cell for cell, cursor included, naming the first cells that differ.
::testing::AssertionResult same_screen(const Screen& got, const Screen& want) {
    // The report doubles as the verdict: an empty text means equal, anything else becomes the
    // failure message.
    const std::string report = expected::differences(got, want);
    if (report.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\n" << report;
}

void expect_editor_screen(const Screen& screen, const Fields& fields, int selected) {
    // EXPECT rather than ASSERT, so a test that walks through several screens reports each one
    // that is wrong.
    EXPECT_TRUE(same_screen(screen, expected::editor_screen(fields.values, selected)));
}

void expect_blank_end(const Outcome& outcome) {
    // ASSERT leaves this helper only, not the test that called it; it is here to keep the
    // dereference below from an empty optional.
    ASSERT_TRUE(outcome.final_screen.has_value());
    EXPECT_TRUE(same_screen(*outcome.final_screen, expected::blank_screen()));
}

// For a run that fails before any editing: status 1, no recorded screen, and the message as the
// whole of what is left on the display.
void expect_failure_exit(const Outcome& outcome, const char* message) {
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.screens.empty()) << "the tool read a key";
    ASSERT_TRUE(outcome.final_screen.has_value());
    EXPECT_TRUE(same_screen(*outcome.final_screen, expected::message_screen(message)));
}

// Words that a real block never holds, to show the other set goes back as read.
constexpr Set odd_words = {{0x1234, -1, -32768, 0x00FF, 0x0100, 0x7FFF, 0x0001}};

TEST(DosSuite, StartScreenShowsTheColourDefaults) {
    const Bytes target = make_target(odd_words, colour_defaults);
    // With no keys at all, the tool's first request for one ends the run, which records the start
    // screen: hence one screen and the status for running out.
    const Outcome outcome = run_in_dosbox({Machine::colour, target, {}});
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.status, status_out_of_keys);
    ASSERT_EQ(outcome.screens.size(), 1u);
    expect_editor_screen(outcome.screens[0], fields_of(colour_defaults), 0);
    EXPECT_EQ(outcome.screens[0].cursor_row, 12);
    // The label of the first field starts at column 52 and is five wide, as in "* 27*", so column
    // 55 is the last digit of the value.
    EXPECT_EQ(outcome.screens[0].cursor_column, 55);
    // Nothing may be written without F10, even when the run ends from outside.
    EXPECT_EQ(outcome.target, target);
}

TEST(DosSuite, DownRecoloursTheHelpScreenAndItsLabel) {
    const Outcome outcome = run_in_dosbox({Machine::colour, make_target(odd_words, colour_defaults), {key_down}});
    EXPECT_EQ(outcome.status, status_out_of_keys);
    ASSERT_EQ(outcome.screens.size(), 1u);
    auto attributes = fields_of(colour_defaults);
    // Down adds one to the selected attribute: 0x1A becomes 0x1B, which the label shows in decimal
    // as 27.
    attributes.values[0] = 0x1B;
    expect_editor_screen(outcome.screens[0], attributes, 0);
    const auto& cells = outcome.screens[0].cells;
    // Checks the region and the label once more against plain coordinates and literals,
    // independently of how editor_screen builds its picture.
    for (int row = 1; row <= 10; ++row) {
        for (int column = 1; column <= 37; ++column) {
            EXPECT_EQ(cells[row][column].attribute, 0x1B) << "row " << row << " column " << column;
        }
    }
    const char* label = "* 27*";
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cells[12][52 + i].character, static_cast<std::uint8_t>(label[i]));
        EXPECT_EQ(cells[12][52 + i].attribute, 0x1B);
    }
}

TEST(DosSuite, EnterWalksAllSevenFieldsAndBack) {
    std::vector<std::uint16_t> keys;
    for (int i = 0; i < 7; ++i) {
        keys.push_back(key_enter);
        keys.push_back(screen_marker);
    }
    keys.push_back(key_esc);
    const Outcome outcome = run_in_dosbox({Machine::colour, make_target(odd_words, colour_defaults), keys});
    EXPECT_EQ(outcome.status, 0);
    // Esc ends the run before the keys are used up, so there is no extra screen: seven markers,
    // seven screens.
    ASSERT_EQ(outcome.screens.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE("after Enter number " + std::to_string(i + 1));
        // The selection starts at 0, so Enter number i + 1 selects field i + 1; the seventh gives
        // 7 % 7 = 0, back at the start.
        expect_editor_screen(outcome.screens[static_cast<std::size_t>(i)], fields_of(colour_defaults), (i + 1) % 7);
    }
}

TEST(DosSuite, PageAndArrowKeysWrapTheAttribute) {
    // Help screen starts at 0x1A: Page Down 0x2A; Page Up twice 0x0A; Page Up
    // 0x7A (background wraps); Up 0x79; then F10 writes it.
    const Bytes target = make_target(odd_words, colour_defaults);
    const Outcome outcome = run_in_dosbox({Machine::colour, target,
                                           {key_page_down, screen_marker, key_page_up, key_page_up, screen_marker,
                                            key_page_up, key_up, screen_marker, key_f10}});
    EXPECT_EQ(outcome.status, 0);
    ASSERT_EQ(outcome.screens.size(), 3u);
    auto attributes = fields_of(colour_defaults);
    // Page keys step the background, the high half of the byte, and leave the low half alone: one
    // Page Up from 0x0A gives 0x7A, as the background goes round from 0 to 7.
    for (const auto& [index, value] : {std::pair{0, 0x2A}, std::pair{1, 0x0A}, std::pair{2, 0x79}}) {
        SCOPED_TRACE("screen " + std::to_string(index));
        attributes.values[0] = static_cast<std::int16_t>(value);
        expect_editor_screen(outcome.screens[static_cast<std::size_t>(index)], attributes, 0);
    }
    ASSERT_TRUE(outcome.target.has_value());
    // Compared over the full length, so a write to the monochrome set or outside the block would
    // show as well.
    Bytes want = target;
    want[slot_offset(1, 5)] = 0x79;
    EXPECT_EQ(*outcome.target, want);
}

TEST(DosSuite, F2LoadsTheDefaultsOfTheColourSet) {
    const Set own = {{1, 2, 3, 4, 5, 6, 0x123}};
    // Four Enters select field 4. F2 then replaces all seven values but must leave the selection,
    // so both screens are expected with 4 selected.
    const Outcome outcome = run_in_dosbox({Machine::colour, make_target(mono_defaults, own),
                                           {key_enter, key_enter, key_enter, key_enter, screen_marker, key_f2}});
    EXPECT_EQ(outcome.status, status_out_of_keys);
    ASSERT_EQ(outcome.screens.size(), 2u);
    {
        SCOPED_TRACE("before F2");
        const auto attributes = fields_of(own);
        // A word above 255 shows in its low byte and reads as its value.
        EXPECT_EQ(attributes.values[6], 0x123);
        expect_editor_screen(outcome.screens[0], attributes, 4);
    }
    {
        SCOPED_TRACE("after F2");
        expect_editor_screen(outcome.screens[1], fields_of(colour_defaults), 4);
        EXPECT_EQ(outcome.screens[1].cursor_row, 13);
        EXPECT_EQ(outcome.screens[1].cursor_column, 78);
    }
}

TEST(DosSuite, F2ThenF10WritesTheDefaults) {
    const Set own = {{1, 2, 3, 4, 5, 6, 7}};
    const Bytes target = make_target(odd_words, own);
    const Outcome outcome = run_in_dosbox({Machine::colour, target, {key_f2, key_f10}});
    EXPECT_EQ(outcome.status, 0);
    ASSERT_TRUE(outcome.target.has_value());
    // `own` differs from the defaults in the colour set alone; the monochrome set must come back
    // as the odd words it was.
    EXPECT_EQ(*outcome.target, make_target(odd_words, colour_defaults));
    expect_blank_end(outcome);
}

// The endings of the oracle's table that MS-DOS has: the keys and a target
// that cannot be found. After edits: the status, the target as the table
// says (the edits after F10 alone, its length kept), no key left unread
// and the last image.
class DosEnding : public ::testing::TestWithParam<oracle::Ending> {};

TEST_P(DosEnding, DoesWhatTheTableOfEndingsSays) {
    const oracle::Ending& e = GetParam();
    const bool has_target = e.kind == oracle::EndingKind::key;
    const Bytes target = make_target(odd_words, colour_defaults);
    // The model gets each key the script gets, so after the loop it holds what the tool should
    // have done, and written() gives the target to expect.
    oracle::EditorModel model(target, oracle::color_set);
    std::vector<std::uint16_t> keys;
    if (has_target) {
        // F2 in the middle undoes the first two edits (0x1A to 0x1B to 0x2B, then back to 0x1A).
        // What remains for the ending key is one Down on the first field and one Up on the second.
        for (const oracle::Key k : {oracle::Key::down, oracle::Key::page_down, oracle::Key::f2, oracle::Key::down,
                                    oracle::Key::enter, oracle::Key::up, e.key}) {
            keys.push_back(oracle::key_word(k));
            model.press(k);
        }
    } else {
        // The tool should fail before it asks for a key. Should it start editing all the same, Esc
        // ends it.
        keys.push_back(key_esc);
    }
    const Outcome outcome = run_in_dosbox({Machine::colour, has_target ? std::optional<Bytes>(target) : std::nullopt, keys});
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.status, e.status);
    EXPECT_TRUE(outcome.screens.empty()) << "keys left unread, or a key read after the failure";
    if (has_target) {
        ASSERT_TRUE(outcome.target.has_value());
        EXPECT_EQ(*outcome.target, model.written());
    } else {
        // A target that was not there must not be created either.
        EXPECT_FALSE(outcome.target.has_value());
    }
    ASSERT_TRUE(outcome.final_screen.has_value());
    EXPECT_TRUE(same_screen(*outcome.final_screen,
                            e.message ? expected::message_screen(e.message) : expected::blank_screen()));
}

std::vector<oracle::Ending> dos_endings() {
    std::vector<oracle::Ending> out;
    for (const oracle::Ending& e : oracle::endings()) {
        // Endings of other kinds in the shared table are left out here; a new kind needs a branch
        // in the test above before it is let through.
        if (e.kind == oracle::EndingKind::key || e.kind == oracle::EndingKind::failure) out.push_back(e);
    }
    return out;
}

// The entry's name becomes part of the test name and, through it, of the run's directory, so it
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Endings, DosEnding, ::testing::ValuesIn(dos_endings()),
                         [](const ::testing::TestParamInfo<oracle::Ending>& p) { return std::string(p.param.name); });

TEST(DosSuite, UpperCaseNameIsFound) {
    Scenario scenario{Machine::colour, make_target(odd_words, colour_defaults), {key_down, key_f10}};
    // Set apart from the braces above, which cover the first three members. The scenario is passed
    // by const reference, so its target is still there for the comparison below.
    scenario.target_name = "VOK.EXE";
    const Outcome outcome = run_in_dosbox(scenario);
    EXPECT_EQ(outcome.status, 0);
    ASSERT_TRUE(outcome.target.has_value());
    Bytes want = *scenario.target;
    want[slot_offset(1, 5)] = 0x1B;
    EXPECT_EQ(*outcome.target, want);
}

TEST(DosSuite, DirectoryNamedVokExeIsNotFound) {
    Scenario scenario{Machine::colour, std::nullopt, {key_esc}};
    scenario.target_is_directory = true;
    expect_failure_exit(run_in_dosbox(scenario), oracle::messages::cannot_find);
}

TEST(DosSuite, ShortTargetIsRefused) {
    // One byte short of the end of the block: the longest file that must still be refused.
    const Bytes target = make_target(odd_words, colour_defaults, oracle::block_end - 1);
    const Outcome outcome = run_in_dosbox({Machine::colour, target, {key_down, key_f10}});
    expect_failure_exit(outcome, oracle::messages::too_short);
    // Refused also means untouched: neither changed nor padded to the needed length.
    EXPECT_EQ(outcome.target, target);
}

TEST(DosSuite, HerculesEditsTheMonochromeSet) {
    const Bytes target = make_target(mono_defaults, odd_words);
    const Outcome outcome = run_in_dosbox(
        {Machine::hercules, target, {screen_marker, key_down, screen_marker, key_f10}});
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.status, 0);
    ASSERT_EQ(outcome.screens.size(), 2u);
    auto attributes = fields_of(mono_defaults);
    {
        SCOPED_TRACE("start");
        expect_editor_screen(outcome.screens[0], attributes, 0);
    }
    {
        SCOPED_TRACE("after Down");
        attributes.values[0] = 0x08;
        expect_editor_screen(outcome.screens[1], attributes, 0);
    }
    ASSERT_TRUE(outcome.target.has_value());
    Bytes want = target;
    // On this machine the edit lands in set 0, and the colour set, here the odd words, has to come
    // back as read.
    want[slot_offset(0, 5)] = 0x08;
    EXPECT_EQ(*outcome.target, want);
    expect_blank_end(outcome);
}

// The mouse, played by VOKTEST as INT 33h: a driver (with a wheel or
// without), presses at screen cells in the driver's units of 8 per cell, and
// the notches of the wheel.

void add_press(std::vector<std::uint16_t>& script, int row, int column, std::uint16_t button = 0) {
    for (const int word : {int{pointer_record}, int{button}, 1, column * 8, row * 8}) {
        script.push_back(static_cast<std::uint16_t>(word));
    }
}

void add_notches(std::vector<std::uint16_t>& script, int notches) {
    // Negative notches turn Up, positive Down; -1 is stored as 0xFFFF in two's complement. The
    // place is column 40, row 20 (320 / 8 and 160 / 8).
    for (const int word : {int{pointer_record}, 0xFFFF, notches, 320, 160}) {
        script.push_back(static_cast<std::uint16_t>(word));
    }
}

// What the driver was asked, as VOKTEST counted it at the last reset: the
// text cursors defined, and the last one's type and masks.
struct MouseLog {
    // The members stand in the order of the eight words in MOUSE.BIN, and mouse_log fills them by
    // position: reorder neither side alone.
    int resets, shows, hides, cursor_level;
    int text_cursors;
    std::uint16_t text_cursor_type, screen_mask, cursor_mask;
};

// Reads from the directory of the current test, so it must be called in the same test as
// run_in_dosbox, and after it.
std::optional<MouseLog> mouse_log() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path drive =
        fs::path(VOK_DOS_RUNS) / (std::string(info->test_suite_name()) + "." + info->name()) / "c";
    const auto path = find_case_blind(drive, "MOUSE.BIN");
    if (!path) return std::nullopt;
    const auto bytes = read_file(*path);
    if (!bytes || bytes->size() != 16) return std::nullopt;
    const auto word = [&](int i) {
        // Low byte first, like the key script: bytes 34 12 give 0x1234.
        return static_cast<std::uint16_t>((*bytes)[static_cast<std::size_t>(2 * i)] |
                                          ((*bytes)[static_cast<std::size_t>(2 * i + 1)] << 8));
    };
    // Counts go through a signed type so that a cursor level of 0xFFFF reads as -1.
    const auto signed_word = [&](int i) { return static_cast<std::int16_t>(word(i)); };
    return MouseLog{signed_word(0), signed_word(1), signed_word(2), signed_word(3),
                    signed_word(4), word(5),        word(6),        word(7)};
}

// The driver reset at the start and at the end, its cursor shown while the
// editor waited and hidden again as often. On a colour display the driver
// keeps its own text cursor; on a monochrome one the tool defines one, a
// software cursor, that shows on every cell of the editor screen.
void expect_mouse_used_and_put_back(Machine machine = Machine::colour) {
    const auto log = mouse_log();
    ASSERT_TRUE(log.has_value()) << "the tool never asked for a mouse driver";
    EXPECT_EQ(log->resets, 2);
    EXPECT_GE(log->shows, 1);
    EXPECT_EQ(log->shows, log->hides);
    // An INT 33h driver starts its show counter at -1, hidden; each show adds one and each hide
    // takes one away, so balanced calls end at -1 again.
    EXPECT_EQ(log->cursor_level, -1) << "the cursor shows after the end";
    if (machine == Machine::colour) {
        EXPECT_EQ(log->text_cursors, 0);
        return;
    }
    EXPECT_EQ(log->text_cursors, 1);
    EXPECT_EQ(log->text_cursor_type, 0) << "not the software cursor";
    EXPECT_EQ(oracle::where_text_pointer_hides(log->screen_mask, log->cursor_mask), "")
        << "masks " << std::hex << log->screen_mask << " " << log->cursor_mask;
}

TEST(DosMouse, PressOnAChartCellAndF10WriteThatValue) {
    const Bytes target = make_target(odd_words, colour_defaults);
    std::vector<std::uint16_t> script = {mouse_with_wheel};
    // The chart starts at screen row 17, with 16 values to a row and five columns to a value: (21
    // - 17) * 16 + 12 / 5 = 64 + 2 = 66.
    add_press(script, 21, 12);  // row 4 of the chart, third label: 66
    script.push_back(screen_marker);
    script.push_back(key_f10);
    const Outcome outcome = run_in_dosbox({Machine::colour, target, script});
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.status, 0);
    ASSERT_EQ(outcome.screens.size(), 1u);
    auto attributes = fields_of(colour_defaults);
    attributes.values[0] = 66;
    expect_editor_screen(outcome.screens[0], attributes, 0);
    ASSERT_TRUE(outcome.target.has_value());
    Bytes want = target;
    want[slot_offset(1, 5)] = 66;
    EXPECT_EQ(*outcome.target, want);
    expect_blank_end(outcome);
    expect_mouse_used_and_put_back();
}

TEST(DosMouse, PressesSelectFieldsAndTheWheelSteps) {
    const Bytes target = make_target(odd_words, colour_defaults);
    std::vector<std::uint16_t> script = {mouse_with_wheel};
    add_press(script, 7, 50);    // Block Color's region
    script.push_back(screen_marker);
    add_notches(script, -1);     // Up
    script.push_back(screen_marker);
    add_press(script, 14, 62);   // the name Mode/Information
    add_notches(script, 2);      // Down twice
    script.push_back(screen_marker);
    add_press(script, 20, 40, 1);  // the right button does nothing
    add_press(script, 13, 25);     // nor do the blanks after the F2 line
    add_press(script, 13, 51);     // nor those between a name and its number
    add_press(script, 15, 68);
    script.push_back(screen_marker);
    script.push_back(key_esc);
    const Outcome outcome = run_in_dosbox({Machine::colour, target, script});
    EXPECT_EQ(outcome.status, 0);
    ASSERT_EQ(outcome.screens.size(), 4u);
    auto attributes = fields_of(colour_defaults);
    expect_editor_screen(outcome.screens[0], attributes, 3);
    attributes.values[3] = static_cast<std::int16_t>(attributes.values[3] - 1);
    expect_editor_screen(outcome.screens[1], attributes, 3);
    attributes.values[5] = static_cast<std::int16_t>(attributes.values[5] + 2);
    expect_editor_screen(outcome.screens[2], attributes, 5);
    expect_editor_screen(outcome.screens[3], attributes, 5);
    EXPECT_EQ(outcome.target, target);
    expect_mouse_used_and_put_back();
}

TEST(DosMouse, PressOnTheF10LineWritesAndEndsTheRun) {
    const Bytes target = make_target(odd_words, colour_defaults);
    std::vector<std::uint16_t> script = {mouse_with_wheel, key_down};
    add_press(script, 15, 10);  // "F10 = Write colors to vok.exe"
    script.push_back(key_down);  // never read
    const Outcome outcome = run_in_dosbox({Machine::colour, target, script});
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.status, 0);
    // Had the press not ended the run, the last Down would have been read and the keys would have
    // run out, which records a screen.
    EXPECT_TRUE(outcome.screens.empty()) << "a key was read after the press";
    oracle::EditorModel model(target, oracle::color_set);
    model.press(oracle::Key::down);
    model.press_at(15, 10);
    ASSERT_TRUE(outcome.target.has_value());
    EXPECT_EQ(*outcome.target, model.written());
    expect_blank_end(outcome);
    expect_mouse_used_and_put_back();
}

TEST(DosMouse, OnHerculesThePointerShowsOnEveryCell) {
    const Bytes target = make_target(mono_defaults, odd_words);
    std::vector<std::uint16_t> script = {mouse_with_wheel};
    add_press(script, 24, 0);  // 112, reverse video
    script.push_back(screen_marker);
    add_press(script, 14, 5);  // "F3 = Quit"
    const Outcome outcome = run_in_dosbox({Machine::hercules, target, script});
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.status, 0);
    ASSERT_EQ(outcome.screens.size(), 1u);
    auto attributes = fields_of(mono_defaults);
    attributes.values[0] = 112;
    expect_editor_screen(outcome.screens[0], attributes, 0);
    EXPECT_EQ(outcome.target, target);
    expect_mouse_used_and_put_back(Machine::hercules);
}

TEST(DosMouse, ADriverWithoutAWheelStillTakesPresses) {
    std::vector<std::uint16_t> script = {mouse_without_wheel};
    add_notches(script, 3);
    // The bottom right cell of the screen and the highest value: 7 * 16 + 79 / 5 = 112 + 15 = 127.
    add_press(script, 24, 79);  // 127
    script.push_back(screen_marker);
    script.push_back(key_esc);
    const Outcome outcome = run_in_dosbox({Machine::colour, make_target(odd_words, colour_defaults), script});
    EXPECT_EQ(outcome.status, 0);
    ASSERT_EQ(outcome.screens.size(), 1u);
    auto attributes = fields_of(colour_defaults);
    attributes.values[0] = 127;
    expect_editor_screen(outcome.screens[0], attributes, 0);
    expect_mouse_used_and_put_back();
}

TEST(DosMouse, WithoutADriverTheToolOnlyAsks) {
    const Bytes target = make_target(odd_words, colour_defaults);
    // The script names no driver, so the one reset counted below is the tool's question whether
    // there is one. With no answer there is nothing to show, hide or reset at the end, and the
    // keys work as before.
    const Outcome outcome = run_in_dosbox({Machine::colour, target, {key_down, key_f10}});
    EXPECT_EQ(outcome.status, 0);
    Bytes want = target;
    want[slot_offset(1, 5)] = 0x1B;
    EXPECT_EQ(outcome.target, want);
    const auto log = mouse_log();
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(log->resets, 1);
    EXPECT_EQ(log->shows, 0);
    EXPECT_EQ(log->hides, 0);
}

}  // namespace
