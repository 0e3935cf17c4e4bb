// The web suite's oracle: the scenarios the page is played with, and for
// each what the shared model expects after every step (the screen cell for
// cell, and at the end the bytes of the file the page gives back), written
// as JSON for the browser's driver beside the targets it chooses.
//   vok_web_expected DIRECTORY      writes DIRECTORY/scenarios.json and the files
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor_model.h"
#include "expected_screen.h"
#include "messages.h"
#include "palette.h"
#include "pointer_rules.h"
#include "target_layout.h"
#include "utf8.h"

namespace {

using oracle::Key;

struct Step {
    enum Kind { typed, alt_digit, press, tap, wheel_up, wheel_down } kind;
    Key key = Key::esc;
    char digit = 0;
    int row = 0;
    int column = 0;
};

Step key(Key k) { return {Step::typed, k}; }
Step alt(char digit) { return {Step::alt_digit, Key::esc, digit}; }
Step press(int row, int column) { return {Step::press, Key::esc, 0, row, column}; }
Step wheel(bool up) { return {up ? Step::wheel_up : Step::wheel_down}; }
// A touch of the screen: a press of the left button where it lands.
Step tap(Step at) {
    at.kind = Step::tap;
    return at;
}

// The key an Alt+digit stands for.
Key key_of_alt(char digit) {
    return digit == '0' ? Key::f10 : static_cast<Key>(static_cast<int>(Key::f1) + (digit - '1'));
}

// The cell of the chart that shows `value`.
Step press_chart(int value) {
    for (int row = 0; row < expected::rows; ++row) {
        for (int column = 0; column < expected::columns; ++column) {
            if (oracle::pointer_target(row, column).chart_value == value) return press(row, column);
        }
    }
    return press(-1, -1);
}

Step press_region(const expected::Region& r) {
    return press((r.first_row + r.last_row) / 2, (r.first_column + r.last_column) / 2);
}

enum class Target { sample, pattern, blinking, too_short, folder };

oracle::Bytes target_of(Target t) {
    // Sets unlike the defaults, and bytes around the block unlike each other,
    // so that a byte written in the wrong place shows.
    constexpr oracle::Slots mono{{0x07, 0x70, 0x0F, 0x01, 0x09, 0x70, 0x07}};
    constexpr oracle::Slots color{{0x1E, 0x2F, 0x30, 0x4A, 0x5B, 0x6C, 0x71}};
    constexpr oracle::Slots blinking{{0x9E, 0x07, 0xC1, 0x7F, 0xF4, 0x1A, 0x8B}};
    switch (t) {
    case Target::sample: return oracle::sample_target();
    case Target::pattern: return oracle::make_target(70000, mono, color);
    case Target::blinking: return oracle::make_target(60000, mono, blinking);
    case Target::too_short: return oracle::make_target(oracle::block_end - 1, mono, color);
    case Target::folder: return {};
    }
    return {};
}

struct Scenario {
    const char* name;
    Target target;
    std::vector<Step> steps;
    int window_width = 0;  // 0: the suite's usual window
    int window_height = 0;
    const char* file_name = "vok.exe";  // any name is taken: the user chose the file
};

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> table = [] {
        using expected::label_position;
        using expected::preview_region;
        using oracle::key_line_region;
        using oracle::legend_name;
        std::vector<Scenario> t;
        t.push_back({"StartScreen", Target::sample, {}});
        t.push_back({"BlinkAndBackground", Target::blinking, {}});
        t.push_back({"DownEnterPageDown", Target::sample,
                     {key(Key::down), key(Key::enter), key(Key::page_down), key(Key::up), key(Key::page_up),
                      key(Key::enter), key(Key::up)}});
        t.push_back({"F10WritesTheEditedSet", Target::pattern,
                     {key(Key::down), key(Key::page_down), key(Key::enter), key(Key::up), key(Key::f10)}});
        t.push_back({"Alt0WritesAsF10", Target::pattern, {key(Key::page_up), alt('0')}, 0, 0, "VOK (1).EXE"});
        t.push_back({"F2ThenF10WritesTheDefaults", Target::pattern, {key(Key::down), alt('2'), key(Key::f10)}});
        t.push_back({"EscWritesNothing", Target::pattern, {key(Key::down), key(Key::esc)}});
        t.push_back({"F3WritesNothing", Target::pattern, {key(Key::down), key(Key::f3)}});
        t.push_back({"Alt3WritesNothing", Target::pattern, {key(Key::down), alt('3')}});
        t.push_back({"ChartPress", Target::pattern, {press_chart(0x4E), key(Key::enter), press_chart(0x01), key(Key::f10)}});
        t.push_back({"FieldPress", Target::sample,
                     {press_region(label_position(3)), key(Key::down), press_region(legend_name(5)), key(Key::down),
                      press_region(preview_region(2)), key(Key::page_down)}});
        t.push_back({"KeyLinePressF10", Target::pattern, {key(Key::down), press_region(key_line_region(2))}});
        t.push_back({"KeyLinePressF3", Target::pattern, {key(Key::down), press_region(key_line_region(1))}});
        t.push_back({"Touch", Target::pattern,
                     {tap(press_region(label_position(4))), tap(press_chart(0x2C)), tap(press_region(key_line_region(2)))}});
        t.push_back({"Wheel", Target::sample, {wheel(true), wheel(true), wheel(false), press(0, 0), wheel(false)}});
        t.push_back({"TooShort", Target::too_short, {}});
        // A folder, dropped or chosen, is no file: nothing to open.
        t.push_back({"FolderIsNoFile", Target::folder, {}});
        t.push_back({"NarrowWindow", Target::sample, {key(Key::down)}, 360, 480});
        return t;
    }();
    return table;
}

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string screen_json(const expected::Screen& s) {
    std::string text = "[";
    std::string fg = "[";
    std::string bg = "[";
    std::string blink = "[";
    for (int row = 0; row < expected::rows; ++row) {
        std::string line;
        for (int column = 0; column < expected::columns; ++column) {
            const expected::Cell cell = s.cells[row][column];
            append_utf8(line, oracle::cp437_glyph(cell.character));
            const int i = row * expected::columns + column;
            const char* comma = i == 0 ? "" : ",";
            fg += comma + std::to_string(cell.attribute & 0x0F);
            bg += comma + std::to_string((cell.attribute >> 4) & 0x07);
            blink += comma + std::to_string(cell.attribute >> 7);
        }
        text += (row == 0 ? "" : ",") + json_string(line);
    }
    const bool cursor = s.cursor_row < expected::rows && s.cursor_column < expected::columns;
    const std::string at =
        cursor ? "[" + std::to_string(s.cursor_row) + "," + std::to_string(s.cursor_column) + "]" : "null";
    return "{\"text\":" + text + "],\"fg\":" + fg + "],\"bg\":" + bg + "],\"blink\":" + blink + "],\"cursor\":" + at + "}";
}

std::string step_json(const Step& s) {
    switch (s.kind) {
    case Step::typed: return std::string("{\"key\":") + json_string(oracle::name_of(s.key));
    case Step::alt_digit: return std::string("{\"alt\":\"") + s.digit + "\"";
    case Step::press: return "{\"press\":[" + std::to_string(s.row) + "," + std::to_string(s.column) + "]";
    case Step::tap: return "{\"tap\":[" + std::to_string(s.row) + "," + std::to_string(s.column) + "]";
    case Step::wheel_up: return "{\"wheel\":\"up\"";
    case Step::wheel_down: return "{\"wheel\":\"down\"";
    }
    return "{";
}

void write_file(const std::filesystem::path& path, const oracle::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::string json = "{\"palette\":[";
    for (int c = 0; c < 16; ++c) json += (c == 0 ? "" : ",") + std::to_string(oracle::vga_rgb[c]);
    json += "],\"scenarios\":[";
    bool first = true;
    for (const Scenario& s : scenarios()) {
        const std::filesystem::path here = dir / s.name;
        std::filesystem::create_directories(here);
        const oracle::Bytes target = target_of(s.target);
        if (s.target == Target::folder) {
            std::filesystem::create_directories(here / s.file_name);
        } else {
            write_file(here / s.file_name, target);
        }
        json += first ? "" : ",";
        first = false;
        json += "{\"name\":" + json_string(s.name) + ",\"file\":" + json_string((here / s.file_name).string());
        json += ",\"fileName\":" + json_string(s.file_name);
        if (s.window_width != 0) {
            json += ",\"window\":[" + std::to_string(s.window_width) + "," + std::to_string(s.window_height) + "]";
        }
        oracle::EditorModel model(target, oracle::color_set);
        const bool no_file = s.target == Target::folder;
        const bool short_target = !no_file && target.size() < oracle::block_end;
        const auto screen = [&] {
            if (no_file) return expected::message_screen(oracle::messages::cannot_find);
            if (short_target) return expected::message_screen(oracle::messages::too_short);
            return model.ended() ? expected::blank_screen() : model.screen();
        };
        json += ",\"start\":" + screen_json(screen()) + ",\"steps\":[";
        for (std::size_t i = 0; i < s.steps.size(); ++i) {
            const Step& step = s.steps[i];
            switch (step.kind) {
            case Step::typed: model.press(step.key); break;
            case Step::alt_digit: model.press(key_of_alt(step.digit)); break;
            case Step::press:
            case Step::tap: model.press_at(step.row, step.column); break;
            case Step::wheel_up:
            case Step::wheel_down: model.turn_wheel(step.kind == Step::wheel_up); break;
            }
            json += (i == 0 ? "" : ",") + step_json(step) + ",\"screen\":" + screen_json(screen()) + "}";
        }
        const bool writes = model.ending() == Key::f10;
        const bool fails = no_file || short_target;
        json += "],\"ends\":" + std::string(model.ended() || fails ? "true" : "false");
        json += ",\"status\":" + std::string(fails ? "1" : "0");
        if (writes) {
            write_file(here / "written.bin", model.written());
            json += ",\"written\":" + json_string((here / "written.bin").string());
        } else {
            json += ",\"written\":null";
        }
        json += "}";
    }
    json += "]}\n";
    std::ofstream(dir / "scenarios.json") << json;
    return 0;
}
