// The editor's executable as its layout describes it: where the colour block
// lies, which slot each field edits, the built-in default sets, and targets
// made for the tests. Written from the layout, not from the tool's tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oracle {

inline constexpr std::size_t block_offset = 56329;  // 0xDC09
inline constexpr std::size_t set_bytes = 14;
inline constexpr std::size_t block_bytes = 2 * set_bytes;
inline constexpr std::size_t block_end = block_offset + block_bytes;
inline constexpr int slot_count = 7;

inline constexpr int mono_set = 0;
inline constexpr int color_set = 1;

// Where slot `slot` of set `set` lies in the file (little-endian word).
constexpr std::size_t slot_offset(int set, int slot) {
    return block_offset + set_bytes * static_cast<std::size_t>(set) + 2 * static_cast<std::size_t>(slot);
}

// The slot each field edits, fields in screen order.
inline constexpr int field_slot[slot_count] = {5, 0, 1, 3, 4, 2, 6};

// Seven words in slot order, as the target holds them.
struct Slots {
    std::int16_t words[slot_count];
    bool operator==(const Slots&) const = default;
};

// The built-in defaults, in slot order.
inline constexpr Slots default_slots[2] = {
    {{0x70, 0x07, 0x70, 0x70, 0x0F, 0x07, 0x70}},  // monochrome
    {{0x4B, 0x07, 0x17, 0x7F, 0x0F, 0x1A, 0x1A}},  // colour
};

using Bytes = std::vector<std::uint8_t>;

// Fields (screen order) from a set and back, through `field_slot`.
void fields_of(const Slots& set, std::int16_t (&fields)[slot_count]);
Slots slots_of(const std::int16_t (&fields)[slot_count]);

// The set `set` as it stands in `target` (bytes beyond its end read as 0).
Slots set_in(const Bytes& target, int set);
// `target` with set `set` replaced by `slots`, nothing else changed.
Bytes with_set(Bytes target, int set, const Slots& slots);

// How the bytes outside the block are filled.
enum class Filler {
    zeros,    // as the sample maker writes them
    pattern,  // every byte unlike its neighbours, so that a moved or rewritten byte shows
};

// A target of `length` bytes holding both sets at their place (as far as
// the length reaches).
Bytes make_target(std::size_t length, const Slots& mono, const Slots& color, Filler filler = Filler::pattern);
// The stand-in the sample maker writes: 60000 bytes, zeros but for the
// default sets.
Bytes sample_target();

}  // namespace oracle
