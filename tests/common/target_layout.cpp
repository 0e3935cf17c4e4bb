/*
 * Moves the editor's colour sets in and out of the bytes of its executable, and builds such byte
 * images for tests. fields_of and slots_of convert between screen order and slot order, while
 * set_in and with_set convert between slot order and little-endian bytes. Byte accesses are
 * checked against the length, so a target cut short is accepted.
 */
#include "target_layout.h"

#include <algorithm>
#include <utility>

namespace oracle {

void fields_of(const Slots& set, std::int16_t (&fields)[slot_count]) {
    for (int f = 0; f < slot_count; ++f) fields[f] = set.words[field_slot[f]];
}

Slots slots_of(const std::int16_t (&fields)[slot_count]) {
    Slots set{};
    // field_slot names each slot once, so every word is filled and this undoes fields_of: field 0
    // goes to word 5, field 1 to word 0.
    for (int f = 0; f < slot_count; ++f) set.words[field_slot[f]] = fields[f];
    return set;
}

Slots set_in(const Bytes& target, int set) {
    Slots slots{};
    for (int k = 0; k < slot_count; ++k) {
        const std::size_t at = slot_offset(set, k);
        const unsigned low = at < target.size() ? target[at] : 0;
        const unsigned high = at + 1 < target.size() ? target[at + 1] : 0;
        slots.words[k] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
    }
    return slots;
}

Bytes with_set(Bytes target, int set, const Slots& slots) {
    for (int k = 0; k < slot_count; ++k) {
        const std::size_t at = slot_offset(set, k);
        const auto word = static_cast<std::uint16_t>(slots.words[k]);
        // Each byte has its own check: a target that ends inside a word takes the low byte alone,
        // and the length stays as it was.
        if (at < target.size()) target[at] = static_cast<std::uint8_t>(word & 0xFF);
        if (at + 1 < target.size()) target[at + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    return target;
}

Bytes make_target(std::size_t length, const Slots& mono, const Slots& color, Filler filler) {
    Bytes bytes(length, 0);
    if (filler == Filler::pattern) {
        // 251 is prime: no period of 2, 4 or 256 bytes hides a shifted copy.
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
    }
    return with_set(with_set(std::move(bytes), mono_set, mono), color_set, color);
}

Bytes sample_target() {
    return make_target(60000, default_slots[mono_set], default_slots[color_set], Filler::zeros);
}

}  // namespace oracle
