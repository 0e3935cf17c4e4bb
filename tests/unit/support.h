// Test support: the emulated PC with keys fed by the test, a scratch
// directory to run in, and the video memory read back as cells.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "expected_screen.h"

namespace support {

// Puts the machine back to power-on, with a colour or monochrome adapter.
void reset_machine(bool color);

// The keys that INT 16h gives, in order; Esc once they run out, so a test can
// never hang. Every read first takes a snapshot of the screen.
void feed_keys(std::initializer_list<std::uint16_t> key_words);
void feed_keys(const std::vector<std::uint16_t>& key_words);
const std::vector<expected::Screen>& screens_at_reads();
int keys_read();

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

// A target of `length` bytes, each byte its offset's low byte except the
// colour block, which holds `block` (28 bytes).
std::vector<std::uint8_t> make_target_bytes(std::size_t length, const std::vector<std::uint8_t>& block);
std::vector<std::uint8_t> block_of_sets(const std::int16_t (&mono)[7], const std::int16_t (&color)[7]);
void write_file(const std::string& name, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::string& name);

// BIOS key words.
inline constexpr std::uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kF2 = 0x3C00, kF3 = 0x3D00, kF10 = 0x4400,
                               kUp = 0x4800, kDown = 0x5000, kPageUp = 0x4900, kPageDown = 0x5100;

}  // namespace support
