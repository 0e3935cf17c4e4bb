#include "machine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "control/target.h"
#include "pc/emulated/machine.h"
#include "pc/pc.h"

namespace support {

namespace {

std::vector<std::uint16_t> script;
std::size_t next_key = 0;
std::vector<expected::Screen> snapshots;

std::uint16_t scripted_key() {
    snapshots.push_back(current_screen());
    if (next_key < script.size()) return script[next_key++];
    ++next_key;
    return kEsc;
}

std::vector<Input> inputs;
std::size_t next_input = 0;
std::size_t looked_at = 0;  // inputs the tool has looked at, snapshots taken
void (*before_input)(std::size_t) = nullptr;

void look_at_next_input() {
    if (looked_at > next_input) return;
    looked_at = next_input + 1;
    snapshots.push_back(current_screen());
    if (before_input != nullptr) before_input(next_input);
}

std::uint16_t at(int cell) { return static_cast<std::uint16_t>(cell * 8); }

// The pointing device does its part as the driver's interrupt would hear it.
void deliver(const Input& input) {
    switch (input.kind) {
    case Input::press: pc::emulated::mouse_press(input.button, at(input.column), at(input.row)); break;
    case Input::release: pc::emulated::mouse_release(input.button); break;
    case Input::wheel:
        pc::emulated::mouse_turn_wheel(static_cast<std::int16_t>(input.notches), at(input.column), at(input.row));
        break;
    case Input::key: break;
    }
}

// INT 16h 01h: a key at the head of the inputs is ready; what the mouse
// does at the head happens now, and no key is ready this time.
bool scripted_key_ready() {
    look_at_next_input();
    if (next_input >= inputs.size()) return true;
    const Input& head = inputs[next_input];
    if (head.kind == Input::key) return true;
    deliver(head);
    ++next_input;
    return false;
}

std::uint16_t scripted_input_key() {
    for (;;) {
        look_at_next_input();
        if (next_input >= inputs.size()) {
            ++next_input;
            return kEsc;
        }
        const Input& head = inputs[next_input++];
        if (head.kind == Input::key) return head.key_word;
        deliver(head);
    }
}

}  // namespace

Input key(std::uint16_t key_word) { return {Input::key, key_word, 0, 0, 0, 0}; }
Input press(int row, int column, std::uint16_t button) { return {Input::press, 0, button, row, column, 0}; }
Input release(int row, int column, std::uint16_t button) { return {Input::release, 0, button, row, column, 0}; }
Input wheel(int notches, int row, int column) { return {Input::wheel, 0, 0, row, column, notches}; }

void feed_inputs(const std::vector<Input>& given, bool with_wheel, void (*before_each)(std::size_t)) {
    inputs = given;
    next_input = 0;
    looked_at = 0;
    before_input = before_each;
    snapshots.clear();
    pc::emulated::machine.mouse.installed = true;
    pc::emulated::machine.mouse.wheel = with_wheel;
    pc::emulated::key_source = scripted_input_key;
    pc::emulated::key_ready = scripted_key_ready;
}

void reset_machine(bool color) {
    pc::emulated::machine = {};
    pc::emulated::machine.crtc_port = color ? pc::color_crtc_port : pc::mono_crtc_port;
    pc::emulated::key_source = scripted_key;
    pc::emulated::key_ready = nullptr;
    pc::emulated::idle = nullptr;
    target_file_ops = platform_file_ops;
    color_block = {};
    script.clear();
    snapshots.clear();
    next_key = 0;
}

void feed_keys(std::initializer_list<std::uint16_t> key_words) {
    script.assign(key_words.begin(), key_words.end());
    next_key = 0;
    snapshots.clear();
}

void feed_keys(const std::vector<std::uint16_t>& key_words) {
    script = key_words;
    next_key = 0;
    snapshots.clear();
}

const std::vector<expected::Screen>& screens_at_reads() { return snapshots; }
int keys_read() { return static_cast<int>(pc::emulated::key_ready != nullptr ? next_input : next_key); }

expected::Screen current_screen() {
    const pc::emulated::Machine& m = pc::emulated::machine;
    return expected::screen_of_video(m.video, m.cursor_row, m.cursor_column);
}

ScratchDir::ScratchDir() {
    char tmpl[] = "/tmp/vokcolor-test-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> make_target_bytes(std::size_t length, const std::int16_t (&mono)[7],
                                            const std::int16_t (&color)[7]) {
    oracle::Slots m{}, c{};
    std::copy(std::begin(mono), std::end(mono), m.words);
    std::copy(std::begin(color), std::end(color), c.words);
    return oracle::make_target(length, m, c);
}

void write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace support
