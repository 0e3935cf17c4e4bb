// Test support: the emulated PC with keys fed by the test, a scratch
// directory to run in, and the video memory read back as cells.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "expected_screen.h"
#include "keys.h"
#include "target_layout.h"

namespace support {

// Puts the machine back to power-on, with a colour or monochrome adapter.
void reset_machine(bool color);

// The keys that INT 16h gives, in order; Esc once they run out, so a test can
// never hang. Every read first takes a snapshot of the screen.
void feed_keys(std::initializer_list<std::uint16_t> key_words);
void feed_keys(const std::vector<std::uint16_t>& key_words);
const std::vector<expected::Screen>& screens_at_reads();
int keys_read();

// What stands behind the keyboard and the mouse: a key, or what the pointing
// device does at a screen cell (button 0 left, 1 right, 2 middle, as the
// driver counts them; notches down positive).
struct Input {
    enum Kind { key, press, release, wheel } kind;
    std::uint16_t key_word;
    std::uint16_t button;
    int row;
    int column;
    int notches;
};
Input key(std::uint16_t key_word);
Input press(int row, int column, std::uint16_t button = 0);
Input release(int row, int column, std::uint16_t button = 0);
Input wheel(int notches, int row = 20, int column = 40);

// The inputs in order, with a mouse driver installed (with or without a
// wheel), each taken when the tool polls for it; Esc once they run out. The
// screen is taken when the tool first looks at each input, and
// `before_each` (if given) runs then, after the snapshot.
void feed_inputs(const std::vector<Input>& inputs, bool wheel = true,
                 void (*before_each)(std::size_t input) = nullptr);

expected::Screen current_screen();

// Runs the test in a fresh directory of its own, removed afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

// A target of `length` bytes, patterned but for the colour block, which
// holds the two sets (slot order).
std::vector<std::uint8_t> make_target_bytes(std::size_t length, const std::int16_t (&mono)[7],
                                            const std::int16_t (&color)[7]);
void write_file(const std::string& name, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::string& name);

// BIOS key words.
inline const std::uint16_t kEnter = oracle::key_word(oracle::Key::enter), kEsc = oracle::key_word(oracle::Key::esc),
                           kF2 = oracle::key_word(oracle::Key::f2), kF3 = oracle::key_word(oracle::Key::f3),
                           kF10 = oracle::key_word(oracle::Key::f10), kUp = oracle::key_word(oracle::Key::up),
                           kDown = oracle::key_word(oracle::Key::down), kPageUp = oracle::key_word(oracle::Key::page_up),
                           kPageDown = oracle::key_word(oracle::Key::page_down),
                           kLeft = oracle::key_word(oracle::Key::left), kRight = oracle::key_word(oracle::Key::right),
                           kHome = oracle::key_word(oracle::Key::home), kF1 = oracle::key_word(oracle::Key::f1),
                           kTab = oracle::key_word(oracle::Key::tab);

}  // namespace support
