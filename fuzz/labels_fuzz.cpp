// The number labels for any 16-bit value: five characters and a NUL, nothing
// past them, and a label that tells its value, so no two values share one.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/screen.h"

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "labels_fuzz: %s\n", what);
    std::abort();
}

struct Formatter {
    void (*format)(char* buffer, std::int16_t value);
    char open;
    char close;
};
constexpr Formatter formatters[] = {{format_bracketed, '[', ']'}, {format_marked, '*', '*'}};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value a reader takes from the label: "1234h" is a 16-bit pattern,
// anything else a decimal number between the marks. False: no value at all.
bool value_of(const char* label, const Formatter& f, long& value) {
    if (label[4] == 'h') {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hex_digit(label[i]);
            if (d < 0) return false;
            value = value * 16 + d;
        }
        value = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
        return true;
    }
    if (label[4] != f.close) return false;
    int i = label[0] == f.open ? 1 : 0;
    while (i < 4 && label[i] == ' ') ++i;
    const bool negative = i < 4 && label[i] == '-';
    if (negative) ++i;
    if (i == 4) return false;
    value = 0;
    for (; i < 4; ++i) {
        if (label[i] < '0' || label[i] > '9') return false;
        value = value * 10 + (label[i] - '0');
    }
    if (negative) value = -value;
    return true;
}

void formatted(const Formatter& f, std::int16_t value, char (&label)[label_size]) {
    // On the stack with a guard byte, whatever was there before...
    char guarded[label_size + 1];
    std::memset(guarded, 0x5A, sizeof guarded);
    f.format(guarded, value);
    check(guarded[label_size] == 0x5A, "a byte written past the label");
    check(guarded[label_size - 1] == '\0', "no NUL after five characters");
    check(std::strlen(guarded) == label_size - 1, "fewer than five characters");
    // ...and in a buffer with no byte to spare, whose bounds the sanitizer
    // watches.
    static char exact[label_size];
    std::memset(exact, 0xA5, sizeof exact);
    f.format(exact, value);
    check(std::memcmp(exact, guarded, label_size) == 0, "a label that depends on the buffer's old bytes");
    std::memcpy(label, guarded, label_size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto a = in.ConsumeIntegral<std::int16_t>();
    const auto b = in.ConsumeIntegral<std::int16_t>();
    for (const Formatter& f : formatters) {
        char label_a[label_size];
        char label_b[label_size];
        formatted(f, a, label_a);
        formatted(f, b, label_b);
        long value = 0;
        check(value_of(label_a, f, value), "a label that shows no number");
        check(value == a, "a label that shows another value");
        if (a != b) check(std::strcmp(label_a, label_b) != 0, "two values with one label");
    }
    return 0;
}
