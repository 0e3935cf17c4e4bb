// The key decoder against any bytes, arriving in pieces of any size after
// pauses of any length, read as the terminal layer reads them: a buffer of
// 256 bytes, decoded a few keys at a time, the rest kept for later.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/keyboard.h"
#include "keys.h"
#include "pc/posix/keys.h"

namespace {

using pc::posix::Decoded;
using pc::posix::decode_keys;
using pc::posix::escape_timeout_ms;

constexpr std::size_t buffer_size = 256;  // the terminal layer's input buffer
constexpr std::size_t max_keys = 64;
constexpr std::uint16_t guard = 0xA55A;
const std::uint16_t esc_word = oracle::key_word(oracle::Key::esc);

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "keys_fuzz: %s\n", what);
    std::abort();
}

// One decode, checked for what its caller relies on; then the same bytes a
// key at a time, which must give the same keys and shows each key's bytes.
std::size_t decode_checked(const std::uint8_t* bytes, std::size_t length, unsigned idle_ms, bool utf8,
                           std::size_t room) {
    std::uint16_t keys[max_keys + 1];
    keys[room] = guard;
    const Decoded d = decode_keys(bytes, length, idle_ms, utf8, keys, room);
    check(keys[room] == guard, "a key written past the room given");
    check(d.consumed <= length, "more bytes consumed than given");
    check(d.key_count <= room, "more keys counted than there was room for");
    check((d.consumed == 0) == (d.key_count == 0), "bytes used up without a key, or a key from no bytes");
    const bool quiet = idle_ms >= escape_timeout_ms;
    if (quiet && d.key_count < room) check(d.consumed == length, "bytes left pending after the pause");
    if (length == buffer_size) check(d.consumed > 0, "a full buffer made no progress");

    std::size_t at = 0;
    for (std::size_t i = 0; i < d.key_count; ++i) {
        check(keys[i] != 0, "key word 0");
        const KeyCode code = key_code_of(keys[i]);
        check(code >= 1 && code <= 0x1FF, "a KeyCode outside 1..0x1FF");

        std::uint16_t one[2] = {0, guard};
        const Decoded single = decode_keys(bytes + at, length - at, idle_ms, utf8, one, 1);
        check(one[1] == guard, "a key written past the room of one");
        check(single.key_count == 1 && single.consumed > 0, "a key lost when decoded alone");
        check(one[0] == keys[i], "a key that depends on the keys before it");
        // Esc quits the editor: nothing but the Esc key itself may give it.
        if (one[0] == esc_word) {
            check(single.consumed == 1 && bytes[at] == 0x1B && at + 1 == length && quiet,
                  "Esc from something other than a lone Esc after the pause");
        }
        at += single.consumed;
    }
    check(at == d.consumed, "the keys one by one used other bytes than all at once");
    return d.consumed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool utf8 = in.ConsumeBool();
    std::uint8_t buffer[buffer_size];
    std::size_t length = 0;
    while (in.remaining_bytes() > 0) {
        // What one read delivers, no more than the buffer has room for.
        const std::size_t wanted = in.ConsumeIntegralInRange<std::size_t>(0, buffer_size);
        const std::vector<std::uint8_t> piece = in.ConsumeBytes<std::uint8_t>(std::min(wanted, buffer_size - length));
        if (!piece.empty()) std::memcpy(buffer + length, piece.data(), piece.size());
        length += piece.size();
        // The pause since the last byte, up to no end at all.
        const std::uint8_t pause = in.ConsumeIntegral<std::uint8_t>();
        const unsigned idle_ms = pause == 0xFF ? UINT_MAX : pause;
        const std::size_t room = in.ConsumeIntegralInRange<std::size_t>(1, max_keys);

        const std::size_t used = decode_checked(buffer, length, idle_ms, utf8, room);
        std::memmove(buffer, buffer + used, length - used);
        length -= used;
    }
    // Then quiet: whatever is pending comes out.
    for (int round = 0; length > 0; ++round) {
        check(round < static_cast<int>(buffer_size), "pending bytes that never come out");
        const std::size_t used = decode_checked(buffer, length, escape_timeout_ms, utf8, max_keys);
        std::memmove(buffer, buffer + used, length - used);
        length -= used;
    }
    return 0;
}
