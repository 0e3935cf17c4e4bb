#include "pc/terminal/terminfo.h"

#include <climits>
#include <cstring>

namespace pc::terminal {

namespace {

constexpr int legacy_magic = 0432;
constexpr int extended_magic = 01036;
// The library's bound on each part of a 16-bit entry, of old the bound on
// the whole entry.
constexpr int legacy_part_limit = 4096;

// Positions in the standard sections, the order every compiled entry keeps.
constexpr std::size_t generic_index = 6;    // gn
constexpr std::size_t hardcopy_index = 7;   // hc
constexpr std::size_t columns_index = 0;    // cols
constexpr std::size_t lines_index = 2;      // lines
constexpr std::size_t colors_index = 13;    // colors
constexpr std::size_t cup_index = 10;       // cup
constexpr std::size_t civis_index = 13;     // civis
constexpr std::size_t kmous_index = 355;    // kmous

constexpr int absent = -1;
constexpr int cancelled = -2;

int short_at(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

int int_at(const std::uint8_t* p) {
    const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(u);
}

// A cursor over the entry that refuses to move beyond its end.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;

    bool take(std::size_t n, const std::uint8_t*& where) {
        if (n > size - at) return false;
        where = data + at;
        at += n;
        return true;
    }
    bool even() {
        if ((at & 1) == 0) return true;
        if (at == size) return false;
        ++at;
        return true;
    }
};

// The string section's offsets into a table: every one absent, cancelled,
// or the start of a string that ends inside the table.
// A string ends inside the table when it starts at or before the table's
// last NUL: one scan of the table, not one per string.
bool strings_sound(const std::uint8_t* offsets, std::size_t count, const std::uint8_t* table, std::size_t table_size) {
    std::size_t end = table_size;  // one past the last NUL, 0 for none
    while (end > 0 && table[end - 1] != '\0') --end;
    for (std::size_t i = 0; i < count; ++i) {
        const int offset = short_at(offsets + 2 * i);
        if (offset == absent || offset == cancelled) continue;
        if (offset < 0 || static_cast<std::size_t>(offset) >= end) return false;
    }
    return true;
}

const char* string_at(const std::uint8_t* offsets, std::size_t count, const std::uint8_t* table, std::size_t index) {
    if (index >= count) return nullptr;
    const int offset = short_at(offsets + 2 * index);
    if (offset < 0) return nullptr;
    return reinterpret_cast<const char*>(table + offset);
}

// Extended (user-defined) capabilities follow the standard ones. The tool
// uses none of them, but an entry whose tail does not hold together is not
// one to trust. The library refuses an entry whose extended part is large
// for its format (4096 bytes for 16-bit numbers, whatever the file's size),
// and so does the reader, so that both take the same entries.
bool extended_sound(Reader& r, std::size_t number_size) {
    // A pad byte may end the standard part, before the header.
    if (r.at == r.size || (r.even() && r.at == r.size)) return true;
    const std::uint8_t* header = nullptr;
    if (!r.take(10, header)) return false;
    const int booleans = short_at(header);
    const int numbers = short_at(header + 2);
    const int strings = short_at(header + 4);
    const int items = short_at(header + 6);
    const int table_size = short_at(header + 8);
    if (booleans < 0 || numbers < 0 || strings < 0 || items < 0 || table_size < 0) return false;
    const int part_limit = number_size == 2 ? legacy_part_limit : static_cast<int>(entry_limit);
    if (booleans + numbers + 2 * strings >= part_limit / 2 || items >= part_limit || table_size >= part_limit) {
        return false;
    }
    const std::uint8_t* flags = nullptr;
    const std::uint8_t* values = nullptr;
    const std::uint8_t* offsets = nullptr;
    const std::uint8_t* names = nullptr;
    const std::uint8_t* table = nullptr;
    const std::size_t name_count = static_cast<std::size_t>(booleans) + static_cast<std::size_t>(numbers) +
                                   static_cast<std::size_t>(strings);
    if (!r.take(static_cast<std::size_t>(booleans), flags) || !r.even() ||
        !r.take(static_cast<std::size_t>(numbers) * number_size, values) ||
        !r.take(2 * static_cast<std::size_t>(strings), offsets) || !r.take(2 * name_count, names) ||
        !r.take(static_cast<std::size_t>(table_size), table)) {
        return false;
    }
    const auto size = static_cast<std::size_t>(table_size);
    if (!strings_sound(offsets, static_cast<std::size_t>(strings), table, size)) return false;
    // The names follow the last of the string values.
    std::size_t base = 0;
    for (int i = 0; i < strings; ++i) {
        const char* value = string_at(offsets, static_cast<std::size_t>(strings), table, static_cast<std::size_t>(i));
        if (value != nullptr) base += std::strlen(value) + 1;
    }
    if (base > size) return false;
    return strings_sound(names, name_count, table + base, size - base);
}

}  // namespace

bool parse_terminfo(const std::uint8_t* data, std::size_t size, TermEntry& entry) {
    entry = TermEntry{false, false, -1, -1, -1, nullptr, nullptr, nullptr};
    Reader r{data, size, 0};
    const std::uint8_t* header = nullptr;
    if (!r.take(12, header)) return false;
    const int magic = short_at(header);
    if (size > entry_limit) return false;
    std::size_t number_size = 0;
    if (magic == legacy_magic) {
        number_size = 2;
    } else if (magic == extended_magic) {
        number_size = 4;
    } else {
        return false;
    }
    const int name_size = short_at(header + 2);
    const int boolean_count = short_at(header + 4);
    const int number_count = short_at(header + 6);
    const int string_count = short_at(header + 8);
    const int table_size = short_at(header + 10);
    if (name_size <= 0 || boolean_count < 0 || number_count < 0 || string_count < 0 || table_size < 0) return false;

    const std::uint8_t* names = nullptr;
    const std::uint8_t* flags = nullptr;
    const std::uint8_t* numbers = nullptr;
    const std::uint8_t* offsets = nullptr;
    const std::uint8_t* table = nullptr;
    const auto booleans = static_cast<std::size_t>(boolean_count);
    const auto number_total = static_cast<std::size_t>(number_count);
    const auto strings = static_cast<std::size_t>(string_count);
    const auto table_bytes = static_cast<std::size_t>(table_size);
    if (!r.take(static_cast<std::size_t>(name_size), names) || !r.take(booleans, flags) || !r.even() ||
        !r.take(number_total * number_size, numbers) || !r.take(2 * strings, offsets) ||
        !r.take(table_bytes, table)) {
        return false;
    }
    if (std::memchr(names, '\0', static_cast<std::size_t>(name_size)) == nullptr) return false;
    for (std::size_t i = 0; i < booleans; ++i) {
        if (flags[i] > 1 && flags[i] != 0xFE) return false;
    }
    for (std::size_t i = 0; i < number_total; ++i) {
        const int n = number_size == 2 ? short_at(numbers + 2 * i) : int_at(numbers + 4 * i);
        if (n < 0 && n != absent && n != cancelled) return false;
    }
    if (!strings_sound(offsets, strings, table, table_bytes)) return false;
    if (!extended_sound(r, number_size)) return false;

    auto flag = [&](std::size_t index) { return index < booleans && flags[index] == 1; };
    auto number = [&](std::size_t index) {
        if (index >= number_total) return -1;
        const int n = number_size == 2 ? short_at(numbers + 2 * index) : int_at(numbers + 4 * index);
        return n < 0 ? -1 : n;
    };
    entry.hardcopy = flag(hardcopy_index);
    entry.generic = flag(generic_index);
    entry.columns = number(columns_index);
    entry.lines = number(lines_index);
    entry.colors = number(colors_index);
    entry.cup = string_at(offsets, strings, table, cup_index);
    entry.civis = string_at(offsets, strings, table, civis_index);
    entry.kmous = string_at(offsets, strings, table, kmous_index);
    return true;
}

namespace {

// Padding, $<5> or $<2.5*/>: a delay, never a character.
const char* skip_padding(const char* p) {
    if (p[0] != '$' || p[1] != '<') return nullptr;
    const char* q = p + 2;
    bool digits = false;
    while (*q >= '0' && *q <= '9') {
        ++q;
        digits = true;
    }
    if (*q == '.') {
        ++q;
        while (*q >= '0' && *q <= '9') {
            ++q;
            digits = true;
        }
    }
    while (*q == '*' || *q == '/') ++q;
    if (!digits || *q != '>') return nullptr;
    return q + 1;
}

// Where a conditional goes on when its test fails (to just after the
// matching %e or %;) or when its then-part ends (after the matching %;).
// Every % takes the character after it, as the library steps over a part
// it does not run; nested conditionals are counted.
const char* skip_branch(const char* p, bool stop_at_else) {
    int depth = 0;
    while (*p != '\0') {
        if (*p++ != '%') continue;
        if (*p == '\0') break;
        const char code = *p++;
        if (code == '?') {
            ++depth;
        } else if (code == ';') {
            if (depth == 0) return p;
            --depth;
        } else if (code == 'e' && stop_at_else && depth == 0) {
            return p;
        }
    }
    return p;
}

// One expansion of a parameterised string: numbers only (cursor addressing
// takes no strings), a stack as deep as the library's, and output that
// ends where the caller's buffer does.
class Expansion {
public:
    Expansion(char* out, std::size_t capacity) : out_(out), capacity_(capacity) {}

    bool put(char c) {
        if (length_ == capacity_) return false;
        out_[length_++] = c;
        return true;
    }
    bool push(int value) {
        if (depth_ == stack_limit) return false;
        stack_[depth_++] = value;
        return true;
    }
    // An empty stack gives 0, as the library's does.
    int pop() { return depth_ > 0 ? stack_[--depth_] : 0; }
    std::size_t length() const { return length_; }

    // %[[:]flags][width][.precision](d|o|x|X), as printf writes a number.
    // The flags are # and space, and - after a colon, where it cannot be
    // the operator; + is always the operator.
    const char* format(const char* p, int value) {
        bool left = false, space = false, alternate = false, zeros = false;
        for (bool colon = false;; ++p) {
            if (*p == ':') colon = true;
            else if (*p == '-' && colon) left = true;
            else if (*p == ' ') space = true;
            else if (*p == '#') alternate = true;
            else break;
        }
        if (*p == '0') zeros = true;
        int width = 0;
        int precision = -1;
        if (!digits(p, width)) return nullptr;
        if (*p == '.') {
            ++p;
            precision = 0;
            if (!digits(p, precision)) return nullptr;
        }
        const char conversion = *p++;
        unsigned base = 10;
        const char* numerals = "0123456789abcdef";
        switch (conversion) {
        case 'd': break;
        case 'o': base = 8; break;
        case 'x': base = 16; break;
        case 'X': base = 16; numerals = "0123456789ABCDEF"; break;
        default: return nullptr;
        }
        const bool negative = conversion == 'd' && value < 0;
        unsigned magnitude = static_cast<unsigned>(value);
        if (negative) magnitude = 0u - magnitude;
        char body[40];  // the digits, last first
        int count = 0;
        for (unsigned v = magnitude; v != 0; v /= base) body[count++] = numerals[v % base];
        // "%.0d" of 0 shows nothing; any other number at least one digit.
        const int minimum = precision < 0 ? 1 : precision;
        int leading_zeros = minimum > count ? minimum - count : 0;
        if (conversion == 'o' && alternate && leading_zeros == 0 && (count == 0 || body[count - 1] != '0')) {
            leading_zeros = 1;
        }
        char prefix[2];
        int prefix_length = 0;
        if (negative) prefix[prefix_length++] = '-';
        else if (conversion == 'd' && space) prefix[prefix_length++] = ' ';
        if (alternate && base == 16 && magnitude != 0) {
            prefix[0] = '0';
            prefix[1] = conversion;
            prefix_length = 2;
        }
        const int shown = prefix_length + leading_zeros + count;
        int fill = width > shown ? width - shown : 0;
        if (zeros && !left && precision < 0) {
            leading_zeros += fill;
            fill = 0;
        }
        if (!left && !pad(' ', fill)) return nullptr;
        for (int i = 0; i < prefix_length; ++i) {
            if (!put(prefix[i])) return nullptr;
        }
        if (!pad('0', leading_zeros)) return nullptr;
        while (count > 0) {
            if (!put(body[--count])) return nullptr;
        }
        if (left && !pad(' ', fill)) return nullptr;
        return p;
    }

private:
    static constexpr std::size_t stack_limit = 20;

    // A width or a precision: larger than any output could hold is refused.
    static bool digits(const char*& p, int& value) {
        for (; *p >= '0' && *p <= '9'; ++p) {
            value = value * 10 + (*p - '0');
            if (value > 999) return false;
        }
        return true;
    }
    bool pad(char c, int count) {
        for (; count > 0; --count) {
            if (!put(c)) return false;
        }
        return true;
    }

    char* out_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    int stack_[stack_limit];
    std::size_t depth_ = 0;
};

// Arithmetic as the library's int does it, without C++'s undefined cases:
// sums wrap, and a division by 0 gives 0.
int binary(char op, int x, int y) {
    const auto ux = static_cast<unsigned>(x);
    const auto uy = static_cast<unsigned>(y);
    switch (op) {
    case '+': return static_cast<int>(ux + uy);
    case '-': return static_cast<int>(ux - uy);
    case '*': return static_cast<int>(ux * uy);
    case '/': return y == 0 || (y == -1 && x == INT_MIN) ? (y == 0 ? 0 : x) : x / y;
    case 'm': return y == 0 || y == -1 ? 0 : x % y;
    case '&': return static_cast<int>(ux & uy);
    case '|': return static_cast<int>(ux | uy);
    case '^': return static_cast<int>(ux ^ uy);
    case '=': return x == y;
    case '<': return x < y;
    case '>': return x > y;
    case 'A': return x != 0 && y != 0;
    case 'O': return x != 0 || y != 0;
    default: return 0;
    }
}

}  // namespace

bool expand_cup(const char* cup, int row, int column, char* out, std::size_t capacity, std::size_t& length) {
    length = 0;
    if (cup == nullptr) return false;
    Expansion e(out, capacity);
    int parameters[9] = {row, column, 0, 0, 0, 0, 0, 0, 0};
    int variables[52] = {};  // %Pa..%Pz, then %PA..%PZ
    bool incremented = false;
    auto variable = [&](char name) -> int* {
        if (name >= 'a' && name <= 'z') return &variables[name - 'a'];
        if (name >= 'A' && name <= 'Z') return &variables[26 + (name - 'A')];
        return nullptr;
    };
    for (const char* p = cup; *p != '\0';) {
        if (const char* after = skip_padding(p)) {
            p = after;
            continue;
        }
        if (*p != '%') {
            if (!e.put(*p++)) return false;
            continue;
        }
        ++p;
        const char code = *p;
        if (code == '\0') return false;
        switch (code) {
        case '%':
            if (!e.put('%')) return false;
            ++p;
            break;
        case 'i':
            // The first two parameters count from 1, once however often it is said.
            if (!incremented) {
                ++parameters[0];
                ++parameters[1];
                incremented = true;
            }
            ++p;
            break;
        case 'p':
            if (p[1] < '1' || p[1] > '9' || !e.push(parameters[p[1] - '1'])) return false;
            p += 2;
            break;
        case 'P':
        case 'g': {
            int* v = variable(p[1]);
            if (v == nullptr) return false;
            if (code == 'P') *v = e.pop();
            else if (!e.push(*v)) return false;
            p += 2;
            break;
        }
        case '\'':
            if (p[1] == '\0' || p[2] != '\'' || !e.push(static_cast<unsigned char>(p[1]))) return false;
            p += 3;
            break;
        case '{': {
            ++p;
            unsigned value = 0;
            const char* first = p;
            for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<unsigned>(*p - '0');
            if (p == first || *p != '}' || !e.push(static_cast<int>(value))) return false;
            ++p;
            break;
        }
        case 'c': {
            // The library sends a NUL as 0200, so that the string goes on;
            // any other byte it would end there.
            const int value = e.pop();
            const auto byte = static_cast<unsigned char>(value);
            if (value != 0 && byte == 0) return false;
            if (!e.put(static_cast<char>(value == 0 ? 0x80 : byte))) return false;
            ++p;
            break;
        }
        case '!':
        case '~': {
            const int x = e.pop();
            if (!e.push(code == '!' ? x == 0 : static_cast<int>(~static_cast<unsigned>(x)))) return false;
            ++p;
            break;
        }
        case '+': case '-': case '*': case '/': case 'm': case '&': case '|': case '^':
        case '=': case '<': case '>': case 'A': case 'O': {
            const int y = e.pop();
            const int x = e.pop();
            if (!e.push(binary(code, x, y))) return false;
            ++p;
            break;
        }
        case '?':
        case ';':
            ++p;
            break;
        case 't':
            p = e.pop() != 0 ? p + 1 : skip_branch(p + 1, true);
            break;
        case 'e':
            // The then-part has run: the else-part is passed over.
            p = skip_branch(p + 1, false);
            break;
        default:
            p = e.format(p, e.pop());
            if (p == nullptr) return false;
            break;
        }
    }
    length = e.length();
    return true;
}

bool cup_is_ansi(const char* cup) {
    struct Position {
        int row, column;
        const char* sequence;
    };
    // Home alone would pass an entry that swaps the two or always goes
    // home; a second place with two-digit column tells them apart.
    static constexpr Position positions[] = {{0, 0, "\x1b[1;1H"}, {4, 9, "\x1b[5;10H"}};
    for (const Position& at : positions) {
        char out[16];
        std::size_t length = 0;
        if (!expand_cup(cup, at.row, at.column, out, sizeof out, length) || length != std::strlen(at.sequence) ||
            std::memcmp(out, at.sequence, length) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace pc::terminal
