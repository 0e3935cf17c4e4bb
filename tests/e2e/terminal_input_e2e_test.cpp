// The built tool given input the editor has no use for, alone and typed
// ahead in one burst, and the other forms of the keys it uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "endings.h"
#include "keys.h"
#include "support/terminal.h"

using namespace e2e;

namespace {

// ---------------------------------------------------------------- hostile input

struct Hostile {
    const char* name;
    std::vector<std::string> keys;  // tmux key names, or
    std::string bytes;              // bytes typed as they are
};

std::string all_high_bytes() {
    std::string s;
    for (int b = 0x80; b <= 0xFF; ++b) s += static_cast<char>(b);
    return s;
}

std::string long_paste() {
    std::string s;
    for (int i = 0; i < 60; ++i) s += "A pasted line of text, with punctuation ~!@#$%^&*()_+{}|:\"<>?` and digits. ";
    return s;
}

// Inputs the editor has no use for; none may end the run or change a field.
const std::vector<Hostile>& hostile_inputs() {
    static const std::vector<Hostile> inputs = {
        {"AltLetters", {"M-a", "M-x", "M-Q", "M-1", "M-="}, ""},
        {"AltKeys", {"M-Up", "M-F3", "M-F10", "M-Escape", "M-Enter"}, ""},
        {"CtrlArrows", {"C-Up", "C-Down", "C-Left", "C-Right"}, ""},
        {"CtrlArrowsRxvt", {}, "\x1bOa\x1bOb\x1bOc\x1bOd"},
        {"ShiftFKeys", {"S-F1", "S-F2", "S-F3", "S-F10", "S-F12"}, ""},
        {"ShiftFKeysAsSent", {}, "\x1b[1;2P\x1b[1;2R\x1b[13;2~\x1b[21;2~\x1b[24;2~\x1b[13$\x1b[21^"},
        {"CtrlFKeys", {"C-F3", "C-F10", "C-F2"}, ""},
        {"HomeEndInsertDelete", {"Home", "End", "IC", "DC"}, ""},
        {"HomeEndOtherForms", {}, "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1b[2~\x1b[3~"},
        {"F11F12", {"F11", "F12"}, ""},
        {"OtherFKeys", {"F1", "F4", "F5", "F6", "F7", "F8", "F9"}, ""},
        {"LeftRightTabBackspace", {"Left", "Right", "Tab", "BTab", "BSpace"}, ""},
        {"CtrlLetters", {"C-a", "C-b", "C-d", "C-o", "C-q", "C-s", "C-v", "C-w", "C-u", "C-r", "C-\\"}, ""},
        {"Nul", {}, std::string(1, '\0')},
        {"PastedText", {}, "The quick brown fox jumps over the lazy dog 0123456789 ,./;'[]\\-=`~!@#$%^&*()_+{}|:\"<>?"},
        {"LongPaste", {}, long_paste()},
        {"BracketedPaste", {}, "\x1b[200~pasted, with brackets\x1b[201~"},
        // Mouse reports that are no press on the chart, a field or a key
        // line, and no notch: the frame, the right button, releases, the
        // wheel sideways, motion, beyond the image, the blanks after F2's line.
        {"MouseX10", {}, "\x1b[M !!\x1b[M#\x7f\x7f\x1b[M\"++\x1b[Mb++"},
        {"MouseX10HighCoordinates", {}, "\x1b[M \xff\xfe\x1b[M#\xc3\xa9"},
        {"MouseSgr", {}, "\x1b[<0;39;5M\x1b[<0;39;5m\x1b[<64;200;100M\x1b[<35;1;1M\x1b[<1;30;20M\x1b[<0;30;14M"},
        {"MouseUrxvt", {}, "\x1b[32;10;5M"},
        {"FocusEvents", {}, "\x1b[I\x1b[O"},
        {"TerminalReports", {}, "\x1b[?1;2c\x1b[12;40R\x1b[>0;95;0c\x1b]11;rgb:0000/0000/0000\x07\x1bP1$r0m\x1b\\"},
        {"LongGarbageSequence", {}, "\x1b[" + std::string(40, '1') + ";" + std::string(40, '2') + "~"},
        {"EscEsc", {}, "\x1b\x1b[A\x1b\x1bOB"},
        {"HighBytes", {}, all_high_bytes()},
        {"Utf8Characters", {}, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xe2\x95\x90\xc2\xa0"},
        {"BrokenUtf8", {}, "\xc3\x28\xe2\x82\xf0\x9f\x98\xed\xa0\x80\xc0\xaf"},
        {"AltHighByte", {}, "\x1b\xc3\xa9\x1b\xff"},
    };
    return inputs;
}

void type_input(TmuxRun& run, const Hostile& h) {
    if (!h.keys.empty()) run.keys(h.keys);
    if (!h.bytes.empty()) run.type(h.bytes);
}

class HostileInput : public TargetDir, public ::testing::WithParamInterface<Locale> {};

// Each input, then Down: the screen must show exactly one more step of the
// field, so the input itself did nothing and swallowed nothing.
TEST_P(HostileInput, EachDoesNothingAndTheNextKeyStillCounts) {
    RunOptions options;
    options.lang = GetParam().lang;
    TmuxRun run(dir.path(), options);
    Model model;
    run.wait_for_editor(patience);
    press(run, model, {"Enter"});
    const auto matches = [&](const Capture& s) {
        return locale_differences(s, model.screen(), Mode::xterm256, GetParam());
    };
    for (const Hostile& h : hostile_inputs()) {
        SCOPED_TRACE(h.name);
        type_input(run, h);
        press(run, model, {"Down"});
        const Capture c = run.wait_for([&](const Capture& s) { return matches(s).empty(); }, patience);
        ASSERT_EQ(matches(c), "");
    }
    run.keys({"Escape"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
}

// All of it at once, with editing keys among it: nothing is lost, and the
// keys count in the order typed.
TEST_P(HostileInput, TypedAheadInOneBurstNothingIsLost) {
    RunOptions options;
    options.lang = GetParam().lang;
    TmuxRun run(dir.path(), options);
    Model model;
    run.wait_for_editor(patience);
    std::string burst;
    for (const Hostile& h : hostile_inputs()) {
        if (h.keys.empty()) burst += h.bytes;
    }
    const std::string down = oracle::xterm_bytes(oracle::Key::down), enter = oracle::xterm_bytes(oracle::Key::enter);
    burst += down + down + enter + down;
    burst += all_high_bytes() + "\x1bOB" + "\x1b[1;5A" + "\x1b[6~" + "\x1b[M !!" + "\n" + "\x1b[A";
    run.type(burst);
    model.press({"Down", "Down", "Enter", "Down", "Down", "NPage", "Enter", "Up"});
    const auto matches = [&](const Capture& s) {
        return locale_differences(s, model.screen(), Mode::xterm256, GetParam());
    };
    const Capture c = run.wait_for([&](const Capture& s) { return matches(s).empty(); }, patience);
    ASSERT_EQ(matches(c), "");
    press(run, model, {"F10"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
}

INSTANTIATE_TEST_SUITE_P(Locales, HostileInput,
                         ::testing::Values(Locale{"Utf8", "C.UTF-8", "", true}, Locale{"C", "", "", true}),
                         case_name<Locale>);

// Other forms of the keys the editor uses: each is exactly that key.
TEST_F(TargetDir, EachFormOfAKeyIsThatKey) {
    struct Form {
        const char* bytes;
        const char* key;
    };
    const Form forms[] = {
        {"\x1b[B", "Down"},   {"\x1bOB", "Down"},   {"\x1b[A", "Up"},      {"\x1bOA", "Up"},
        {"\x1b[6~", "NPage"}, {"\x1b[5~", "PPage"}, {"\r", "Enter"},       {"\n", "Enter"},
        {"\x1bOM", "Enter"},  {"\x1b[B", "Down"},   {"\x1bOQ", "F2"},      {"\x1b[A", "Up"},
        {"\x1b[12~", "F2"},   {"\x1b[6~", "NPage"}, {"\x1b[[B", "F2"},     {"\x1b[1;1B", "Down"},
    };
    TmuxRun run(dir.path());
    Model model;
    run.wait_for_editor(patience);
    for (const Form& f : forms) {
        SCOPED_TRACE(f.key);
        run.type(f.bytes);
        model.press(f.key);
        ASSERT_TRUE(shows(run, model, Mode::xterm256));
    }
    run.keys({"Escape"});
    EXPECT_EQ(run.wait_exit(patience), 0);
}

// Alt and a digit, for terminals that keep the function keys for
// themselves: each does what its function key does, up to the file's bytes
// and the exit status.
struct AltDigit {
    const char* name;
    char digit;
    oracle::Key stands_for;
};

class AltDigitKeys : public TargetDir, public ::testing::WithParamInterface<AltDigit> {};

TEST_P(AltDigitKeys, DoWhatTheirFunctionKeysDo) {
    const AltDigit& c = GetParam();
    TmuxRun run(dir.path());
    Model model;
    run.wait_for_editor(patience);
    press(run, model, {"Down", "Down", "Enter", "NPage"});
    ASSERT_TRUE(shows(run, model, Mode::xterm256));
    run.keys({std::string("M-") + c.digit});
    model.press(oracle::tmux_name(c.stands_for));
    if (!model.ended()) {
        ASSERT_TRUE(shows(run, model, Mode::xterm256));
        run.keys({"M-0"});
        model.press(oracle::tmux_name(oracle::Key::f10));
    }
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
}

INSTANTIATE_TEST_SUITE_P(, AltDigitKeys,
                         ::testing::Values(AltDigit{"Alt0IsF10", '0', oracle::Key::f10},
                                           AltDigit{"Alt2IsF2", '2', oracle::Key::f2},
                                           AltDigit{"Alt3IsF3", '3', oracle::Key::f3}),
                         case_name<AltDigit>);

}  // namespace
