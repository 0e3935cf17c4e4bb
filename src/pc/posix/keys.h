// The key decoder: terminal bytes to BIOS key words. A pure function; the
// caller keeps the bytes not yet consumed and the time of the last one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::posix {

// A lone Esc is told from the start of a sequence by this long a pause.
inline constexpr unsigned escape_timeout_ms = 50;

// The key word of any key or sequence that has no BIOS key of its own: ASCII 0
// with a scan code that no other key uses.
inline constexpr std::uint16_t unknown_key_word = 0xFF00;

struct Decoded {
    std::size_t consumed;   // bytes used up by the keys produced
    std::size_t key_count;  // key words written
};

// Decodes as many whole keys from `bytes` as it can. A sequence that may still
// be growing is left pending until `idle_ms`, the time since its last byte,
// reaches escape_timeout_ms. `utf8` says how bytes above 0x7F are grouped.
Decoded decode_keys(const std::uint8_t* bytes, std::size_t length, unsigned idle_ms, bool utf8,
                    std::uint16_t* keys, std::size_t max_keys);

// The key forms the decoder knows, one row each: the bytes a terminal sends
// for the key alone. Rows run from 0 to key_form_count() - 1.
std::size_t key_form_count();
const char* key_form_sequence(std::size_t row);

}  // namespace pc::posix
