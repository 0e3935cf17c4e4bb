// Both label formatters over every 16-bit word: a field can hold any word
// read from vok.exe, and there are few enough of them to try all.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "editor/screen.h"
#include "expected_screen.h"

namespace {

struct Formatter {
    const char* name;
    void (*format)(char* buffer, std::int16_t value);
    char open;
    char close;
};
constexpr Formatter formatters[] = {{"bracketed", format_bracketed, '[', ']'}, {"marked", format_marked, '*', '*'}};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value a reader takes from the label: "1234h" is a 16-bit pattern,
// anything else a decimal number between the marks. False: no value at all.
bool value_shown(const std::string& label, const Formatter& f, long& value) {
    if (label.size() != 5) return false;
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

}  // namespace

TEST(Labels, EveryWordShowsAsTheRuleOfLabelsSays) {
    for (const Formatter& f : formatters) {
        SCOPED_TRACE(f.name);
        std::set<std::string> seen;
        // A buffer of exactly the label's size, whose bounds the sanitizer
        // watches.
        const auto exact = std::make_unique<char[]>(label_size);
        for (long word = 0; word <= 0xFFFF; ++word) {
            const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(word));
            // Two fillings of the old bytes, with a guard byte after each.
            char first[label_size + 1];
            char second[label_size + 1];
            std::memset(first, 0x5A, sizeof first);
            std::memset(second, 0xA5, sizeof second);
            f.format(first, value);
            f.format(second, value);
            f.format(exact.get(), value);
            ASSERT_EQ(first[label_size], 0x5A) << "a byte written past the label of " << value;
            ASSERT_EQ(static_cast<unsigned char>(second[label_size]), 0xA5) << value;
            ASSERT_EQ(first[label_size - 1], '\0') << "no NUL after the five characters of " << value;
            ASSERT_EQ(std::memcmp(first, second, label_size), 0) << "the label of " << value << " keeps old bytes";
            ASSERT_EQ(std::memcmp(first, exact.get(), label_size), 0) << value;

            const std::string label(first);
            ASSERT_EQ(label, expected::label(value, f.open, f.close));
            long shown = 0;
            ASSERT_TRUE(value_shown(label, f, shown)) << "\"" << label << "\" shows no number";
            ASSERT_EQ(shown, value) << "\"" << label << "\"";
            ASSERT_TRUE(seen.insert(label).second) << "\"" << label << "\" stands for two values";
        }
    }
}
