// Terminal bytes to BIOS key words.
//
// Each key is one "step" from the front of the buffer: a byte, a UTF-8
// character, ESC + byte (Alt), or a CSI/SS3 sequence. A step that could still
// grow at the end of the buffer waits for escape_timeout_ms of quiet; after
// that whatever it has is one key, so nothing is ever stuck. A mouse report
// is a step too, of one pointer event, or of none where it is malformed or
// cut short: its bytes never come out as keys.
#include "pc/posix/keys.h"

#include "pc/posix/glyphs.h"

namespace pc::posix {

namespace {

constexpr std::uint8_t esc = 0x1B;

// Past this many bytes without a final byte a sequence is garbage, not a key
// still arriving; taking it as one key keeps the caller's buffer moving.
constexpr std::size_t sequence_cap = 32;

constexpr std::uint16_t word(std::uint8_t scan, std::uint8_t ascii) {
    return static_cast<std::uint16_t>((scan << 8) | ascii);
}

// US keyboard scan codes of the printable ASCII characters, from 0x20.
constexpr std::uint8_t printable_scan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 .. 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A .. G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H .. O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P .. W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a .. g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h .. o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p .. w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

bool is_letter(std::uint8_t b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

// One ASCII byte typed on its own.
std::uint16_t ascii_key(std::uint8_t b) {
    switch (b) {
    case 0x00: return word(0x03, 0x00);  // Ctrl+@ is the PC's Ctrl+2
    case 0x08:
    case 0x7F: return word(0x0E, 0x08);
    case 0x09: return word(0x0F, 0x09);
    case 0x0A:
    case 0x0D: return word(0x1C, 0x0D);
    case 0x1B: return word(0x01, 0x1B);
    case 0x1C: return word(0x2B, 0x1C);
    case 0x1D: return word(0x1B, 0x1D);
    case 0x1E: return word(0x07, 0x1E);
    case 0x1F: return word(0x0C, 0x1F);
    default: break;
    }
    if (b < 0x20) return word(printable_scan['a' - 0x20 + b - 1], b);  // Ctrl+letter
    if (b < 0x7F) return word(printable_scan[b - 0x20], b);
    return unknown_key_word;
}

// ESC + byte: the BIOS has Alt words for letters, digits, '-' and '=' only.
std::uint16_t alt_key(std::uint8_t b) {
    if (is_letter(b)) return word(printable_scan[b - 0x20], 0);
    if (b >= '1' && b <= '9') return word(static_cast<std::uint8_t>(0x78 + b - '1'), 0);
    if (b == '0') return word(0x81, 0);
    if (b == '-') return word(0x82, 0);
    if (b == '=') return word(0x83, 0);
    return unknown_key_word;
}

// The keys that come as sequences, with their plain, Shift, Ctrl and Alt
// words; 0 where the BIOS has no word for the combination.
enum Named : std::uint8_t {
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    up, down, left, right, home, end, page_up, page_down, insert, del, tab,
    // The keypad in application mode types its characters, as Num Lock has it.
    pad_enter, pad_0, pad_1, pad_2, pad_3, pad_4, pad_5, pad_6, pad_7, pad_8, pad_9,
    pad_star, pad_plus, pad_comma, pad_minus, pad_period, pad_slash, pad_equals,
    named_count
};

struct Words {
    std::uint16_t plain, shift, ctrl, alt;
};

constexpr Words typed(std::uint8_t ascii) {
    return {word(printable_scan[ascii - 0x20], ascii), 0, 0, 0};
}

constexpr Words named_words[named_count] = {
    {0x3B00, 0x5400, 0x5E00, 0x6800}, {0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3D00, 0x5600, 0x6000, 0x6A00}, {0x3E00, 0x5700, 0x6100, 0x6B00},
    {0x3F00, 0x5800, 0x6200, 0x6C00}, {0x4000, 0x5900, 0x6300, 0x6D00},
    {0x4100, 0x5A00, 0x6400, 0x6E00}, {0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x4300, 0x5C00, 0x6600, 0x7000}, {0x4400, 0x5D00, 0x6700, 0x7100},
    {0x8500, 0x8700, 0x8900, 0x8B00}, {0x8600, 0x8800, 0x8A00, 0x8C00},
    {0x4800, 0, 0x8D00, 0x9800},      {0x5000, 0, 0x9100, 0xA000},
    {0x4B00, 0, 0x7300, 0x9B00},      {0x4D00, 0, 0x7400, 0x9D00},
    {0x4700, 0, 0x7700, 0x9700},      {0x4F00, 0, 0x7500, 0x9F00},
    {0x4900, 0, 0x8400, 0x9900},      {0x5100, 0, 0x7600, 0xA100},
    {0x5200, 0, 0x9200, 0xA200},      {0x5300, 0, 0x9300, 0xA300},
    {0x0F09, 0x0F00, 0x9400, 0xA500},
    {0x1C0D, 0, 0, 0}, typed('0'), typed('1'), typed('2'), typed('3'), typed('4'), typed('5'), typed('6'),
    typed('7'), typed('8'), typed('9'), typed('*'), typed('+'), typed(','), typed('-'), typed('.'),
    typed('/'), typed('='),
};

constexpr unsigned mod_shift = 1;
constexpr unsigned mod_alt = 2;
constexpr unsigned mod_ctrl = 4;
constexpr unsigned mod_invalid = 0x100;

// The forms terminals send, one row per form as a terminal multiplexer's
// key tables have them: the bytes for the key alone, and the key. The
// modified forms of a row follow from its shape:
//   CSI n ~      CSI n ; m ~ (xterm), CSI n $ / ^ / @ (rxvt: Shift, Ctrl,
//                Ctrl+Shift)
//   CSI X        CSI 1 ; m X (xterm)
//   SS3 X        SS3 m X (old xterm), SS3 1 ; m X
//   CSI [ X      none (the Linux console)
// where m is 1 plus Shift 1, Alt 2, Ctrl 4; and ESC before any form is Alt.
struct KeyForm {
    const char* sequence;
    Named key;
    std::uint8_t mods;  // what the form itself says, on top of any above
};

constexpr KeyForm key_forms[] = {
    // CSI number ~: vt220 and xterm; Home and End are 1 and 4 on the Linux
    // console, 7 and 8 on rxvt; rxvt's F1-F4 are 11 to 14.
    {"\x1b[1~", home, 0},     {"\x1b[2~", insert, 0},  {"\x1b[3~", del, 0},     {"\x1b[4~", end, 0},
    {"\x1b[5~", page_up, 0},  {"\x1b[6~", page_down, 0}, {"\x1b[7~", home, 0},  {"\x1b[8~", end, 0},
    {"\x1b[11~", f1, 0},      {"\x1b[12~", f2, 0},     {"\x1b[13~", f3, 0},     {"\x1b[14~", f4, 0},
    {"\x1b[15~", f5, 0},      {"\x1b[17~", f6, 0},     {"\x1b[18~", f7, 0},     {"\x1b[19~", f8, 0},
    {"\x1b[20~", f9, 0},      {"\x1b[21~", f10, 0},    {"\x1b[23~", f11, 0},    {"\x1b[24~", f12, 0},
    // CSI letter: xterm's cursor keys in normal mode, its modified F1-F4
    // (CSI 1;2P), and back tab.
    {"\x1b[A", up, 0},        {"\x1b[B", down, 0},     {"\x1b[C", right, 0},    {"\x1b[D", left, 0},
    {"\x1b[H", home, 0},      {"\x1b[F", end, 0},      {"\x1b[P", f1, 0},       {"\x1b[Q", f2, 0},
    {"\x1b[R", f3, 0},        {"\x1b[S", f4, 0},       {"\x1b[Z", tab, mod_shift},
    // SS3 letter: cursor keys in application mode, F1-F4.
    {"\x1bOA", up, 0},        {"\x1bOB", down, 0},     {"\x1bOC", right, 0},    {"\x1bOD", left, 0},
    {"\x1bOH", home, 0},      {"\x1bOF", end, 0},      {"\x1bOP", f1, 0},       {"\x1bOQ", f2, 0},
    {"\x1bOR", f3, 0},        {"\x1bOS", f4, 0},
    // rxvt's Ctrl+arrows.
    {"\x1bOa", up, mod_ctrl}, {"\x1bOb", down, mod_ctrl}, {"\x1bOc", right, mod_ctrl}, {"\x1bOd", left, mod_ctrl},
    // The keypad in application mode.
    {"\x1bOM", pad_enter, 0}, {"\x1bOp", pad_0, 0},    {"\x1bOq", pad_1, 0},    {"\x1bOr", pad_2, 0},
    {"\x1bOs", pad_3, 0},     {"\x1bOt", pad_4, 0},    {"\x1bOu", pad_5, 0},    {"\x1bOv", pad_6, 0},
    {"\x1bOw", pad_7, 0},     {"\x1bOx", pad_8, 0},    {"\x1bOy", pad_9, 0},    {"\x1bOj", pad_star, 0},
    {"\x1bOk", pad_plus, 0},  {"\x1bOl", pad_comma, 0}, {"\x1bOm", pad_minus, 0}, {"\x1bOn", pad_period, 0},
    {"\x1bOo", pad_slash, 0}, {"\x1bOX", pad_equals, 0},
    // The Linux console's F1-F5.
    {"\x1b[[A", f1, 0},       {"\x1b[[B", f2, 0},      {"\x1b[[C", f3, 0},      {"\x1b[[D", f4, 0},
    {"\x1b[[E", f5, 0},
};

constexpr std::size_t key_form_rows = sizeof key_forms / sizeof key_forms[0];

// Alt wins over Ctrl over Shift, as the PC's keyboard handler decides.
std::uint16_t named_key(Named key, unsigned mods) {
    if (mods & mod_invalid) return unknown_key_word;
    const Words& w = named_words[key];
    std::uint16_t result = w.plain;
    if (mods & mod_alt) {
        result = w.alt;
    } else if (mods & mod_ctrl) {
        result = w.ctrl;
    } else if (mods & mod_shift) {
        result = w.shift;
    }
    return result != 0 ? result : unknown_key_word;
}

// The canonical form of a sequence: the bytes of its row, built from an
// introducer, an optional number and a final byte.
struct FormText {
    char text[16];
};

FormText form_text(const char* introducer, unsigned number, bool with_number, std::uint8_t final_byte) {
    FormText form{};
    std::size_t n = 0;
    for (const char* p = introducer; *p != '\0'; ++p) form.text[n++] = *p;
    if (with_number) {
        char digits[6];
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number != 0 && count < sizeof digits);
        while (count != 0) form.text[n++] = digits[--count];
    }
    form.text[n++] = static_cast<char>(final_byte);
    form.text[n] = '\0';
    return form;
}

bool same_text(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The key of a form and its modifiers; unknown where no row has the form.
std::uint16_t form_key(const FormText& form, unsigned mods) {
    for (const KeyForm& row : key_forms) {
        if (same_text(row.sequence, form.text)) return named_key(row.key, mods | row.mods);
    }
    return unknown_key_word;
}

// xterm's modifier parameter: 1 + Shift 1, Alt 2, Ctrl 4; Meta and beyond
// have no PC counterpart.
unsigned xterm_mods(unsigned parameter) {
    if (parameter < 1 || parameter > 8) return mod_invalid;
    return parameter - 1;
}

// Up to two numeric parameters "a;b"; `given` says how many. Anything else
// (private markers, sub-parameters, a third number) is not a key we know.
struct Parameters {
    unsigned value[2];
    unsigned given;
    bool valid;
};

Parameters parse_parameters(const std::uint8_t* p, std::size_t n) {
    Parameters result{{0, 0}, 0, true};
    if (n == 0) return result;
    unsigned index = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = p[i];
        if (b >= '0' && b <= '9') {
            if (result.value[index] > 9999) {
                result.valid = false;
                return result;
            }
            result.value[index] = result.value[index] * 10 + (b - '0');
        } else if (b == ';' && index == 0) {
            index = 1;
        } else {
            result.valid = false;
            return result;
        }
    }
    result.given = index + 1;
    return result;
}

// The first parameter of a letter-final sequence is 1 or left out.
bool first_is_one(const Parameters& p) {
    return p.given == 0 || p.value[0] == 1 || p.value[0] == 0;
}

std::uint16_t csi_key(const std::uint8_t* params, std::size_t param_count, std::uint8_t final_byte,
                      unsigned extra_mods) {
    const Parameters p = parse_parameters(params, param_count);
    if (!p.valid) return unknown_key_word;
    if (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@') {
        if (p.given == 0) return unknown_key_word;
        unsigned mods = 0;
        if (final_byte == '~') {
            mods = p.given == 2 ? xterm_mods(p.value[1]) : 0;
        } else {
            if (p.given != 1) return unknown_key_word;
            mods = final_byte == '$' ? mod_shift
                 : final_byte == '^' ? mod_ctrl
                                     : mod_ctrl | mod_shift;
        }
        return form_key(form_text("\x1b[", p.value[0], true, '~'), mods | extra_mods);
    }
    if (!is_letter(final_byte) || !first_is_one(p)) return unknown_key_word;
    const unsigned mods = p.given == 2 ? xterm_mods(p.value[1]) : 0;
    return form_key(form_text("\x1b[", 0, false, final_byte), mods | extra_mods);
}

std::uint16_t ss3_key(const std::uint8_t* params, std::size_t param_count, std::uint8_t final_byte,
                      unsigned extra_mods) {
    const Parameters p = parse_parameters(params, param_count);
    if (!p.valid) return unknown_key_word;
    // Old xterms put the modifier alone (ESC O 5 A), newer ones as "1;5".
    unsigned mods = 0;
    if (p.given == 1) {
        mods = xterm_mods(p.value[0]);
    } else if (p.given == 2) {
        if (!first_is_one(p)) return unknown_key_word;
        mods = xterm_mods(p.value[1]);
    }
    return form_key(form_text("\x1bO", 0, false, final_byte), mods | extra_mods);
}

bool is_parameter(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool is_final(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

enum class Yields : std::uint8_t { key, pointer, nothing };

struct Step {
    std::size_t size;  // 0: the key is not complete yet
    std::uint16_t key;
    Yields yields = Yields::key;
    PointerReport pointer = {0, false, 0, 0};
};

constexpr Step no_event(std::size_t size) { return {size, 0, Yields::nothing}; }

// Three numbers of at most five digits each, "b;x;y".
bool parse_report(const std::uint8_t* p, std::size_t n, unsigned (&value)[3]) {
    unsigned index = 0;
    std::size_t digits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = p[i];
        if (b >= '0' && b <= '9') {
            if (++digits > 5) return false;
            value[index] = value[index] * 10 + (b - '0');
        } else if (b == ';' && index < 2 && digits > 0) {
            ++index;
            digits = 0;
        } else {
            return false;
        }
    }
    return index == 2 && digits > 0;
}

constexpr unsigned report_limit = 0xFFFF;

class Decoder {
public:
    Decoder(const std::uint8_t* bytes, std::size_t length, unsigned idle_ms, bool utf8)
        : bytes_(bytes), length_(length), timed_out_(idle_ms >= escape_timeout_ms), utf8_(utf8) {}

    Step step(std::size_t at) const {
        const std::uint8_t b = bytes_[at];
        if (b == esc) return escape(at);
        if (b < 0x80) return {1, ascii_key(b)};
        if (!utf8_) return {1, b};
        return utf8_character(at);
    }

private:
    // The bytes from `at` to the end are the start of a key that could grow.
    Step incomplete(std::size_t at) const {
        const std::size_t n = length_ - at;
        if (timed_out_ || n >= sequence_cap) return {n, unknown_key_word};
        return {0, 0};
    }

    // The same for a mouse report: cut short, it is nothing.
    Step incomplete_report(std::size_t at) const {
        const std::size_t n = length_ - at;
        if (timed_out_ || n >= sequence_cap) return no_event(n);
        return {0, 0};
    }

    Step escape(std::size_t at) const {
        if (at + 1 == length_) return timed_out_ ? Step{1, ascii_key(esc)} : Step{0, 0};
        const std::uint8_t next = bytes_[at + 1];
        if (next == '[') return csi(at, 0);
        if (next == 'O') return ss3(at, 0);
        if (next == esc) return escape_escape(at);
        if (next < 0x80) return {2, alt_key(next)};
        if (!utf8_) return {2, unknown_key_word};
        const Step inner = utf8_character(at + 1);
        if (inner.size == 0) return inner;
        return {inner.size + 1, unknown_key_word};
    }

    // Some terminals send Alt+key as ESC before the key's own sequence, so
    // ESC ESC [ A is Alt+Up. ESC ESC with nothing of that kind after it is
    // Alt+Esc: one key, as the terminal writes it in one go; two Esc presses
    // come as separate reads, decoded one at a time.
    Step escape_escape(std::size_t at) const {
        if (at + 2 == length_) return timed_out_ ? Step{2, unknown_key_word} : Step{0, 0};
        const std::uint8_t third = bytes_[at + 2];
        Step inner{2, unknown_key_word};
        if (third == '[') {
            inner = csi(at + 1, mod_alt);
        } else if (third == 'O') {
            inner = ss3(at + 1, mod_alt);
        } else {
            return inner;
        }
        if (inner.size == 0) return inner;
        ++inner.size;
        return inner;
    }

    Step csi(std::size_t at, unsigned extra_mods) const {
        std::size_t i = at + 2;
        if (i == length_) return incomplete(at);
        if (bytes_[i] == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
            if (i + 1 == length_) return incomplete(at);
            const std::uint8_t c = bytes_[i + 1];
            if (c < 0x20 || c > 0x7E) return {3, unknown_key_word};
            return {4, form_key(form_text("\x1b[[", 0, false, c), extra_mods)};
        }
        if (bytes_[i] == 'M') return x10_report(at);
        if (bytes_[i] == '<') return sgr_report(at);
        const std::size_t params = i;
        while (i < length_ && is_parameter(bytes_[i])) ++i;
        const std::size_t param_count = i - params;
        // rxvt ends Shift+key with '$', which would otherwise open an
        // intermediate and swallow the next key as the final byte.
        if (i < length_ && bytes_[i] == '$' && param_count > 0 && bytes_[params] <= '9') {
            return {i + 1 - at, csi_key(bytes_ + params, param_count, '$', extra_mods)};
        }
        bool intermediates = false;
        while (i < length_ && is_intermediate(bytes_[i])) {
            ++i;
            intermediates = true;
        }
        if (i == length_) return incomplete(at);
        const std::uint8_t f = bytes_[i];
        // Any other byte breaks the sequence off: what came so far is one
        // key, and the byte starts the next.
        if (!is_final(f)) return {i - at, unknown_key_word};
        if (intermediates) return {i + 1 - at, unknown_key_word};
        return {i + 1 - at, csi_key(bytes_ + params, param_count, f, extra_mods)};
    }

    // ESC [ M and three raw bytes: the button code, the column and the row,
    // each plus 32, so that no byte of a whole report is below 32.
    Step x10_report(std::size_t at) const {
        if (length_ - at < 6) return incomplete_report(at);
        const std::uint8_t b = bytes_[at + 3];
        const std::uint8_t x = bytes_[at + 4];
        const std::uint8_t y = bytes_[at + 5];
        if (b < 32 || x <= 32 || y <= 32) return no_event(6);
        const auto code = static_cast<std::uint16_t>(b - 32);
        const bool release = (code & 0x43) == 3;  // a button went up; the wheel has no release
        return {6, 0, Yields::pointer,
                {code, release, static_cast<std::uint16_t>(x - 32), static_cast<std::uint16_t>(y - 32)}};
    }

    // ESC [ < b ; x ; y M, or m as the button goes up.
    Step sgr_report(std::size_t at) const {
        std::size_t i = at + 3;
        while (i < length_ && is_parameter(bytes_[i])) ++i;
        const std::size_t params_end = i;
        while (i < length_ && is_intermediate(bytes_[i])) ++i;
        if (i == length_) return incomplete_report(at);
        const std::uint8_t f = bytes_[i];
        // Broken off by another byte, the report is nothing and the byte
        // starts the next key.
        if (!is_final(f)) return no_event(i - at);
        unsigned value[3] = {0, 0, 0};
        const bool whole = params_end == i && (f == 'M' || f == 'm') &&
                           parse_report(bytes_ + at + 3, params_end - (at + 3), value);
        if (!whole || value[0] > report_limit || value[1] == 0 || value[1] > report_limit || value[2] == 0 ||
            value[2] > report_limit) {
            return no_event(i + 1 - at);
        }
        return {i + 1 - at, 0, Yields::pointer,
                {static_cast<std::uint16_t>(value[0]), f == 'm', static_cast<std::uint16_t>(value[1]),
                 static_cast<std::uint16_t>(value[2])}};
    }

    Step ss3(std::size_t at, unsigned extra_mods) const {
        std::size_t i = at + 2;
        while (i < length_ && is_parameter(bytes_[i])) ++i;
        if (i == length_) return incomplete(at);
        const std::uint8_t f = bytes_[i];
        if (f < 0x20 || f > 0x7E) return {i - at, unknown_key_word};
        if (!is_final(f)) return {i + 1 - at, unknown_key_word};
        return {i + 1 - at, ss3_key(bytes_ + at + 2, i - (at + 2), f, extra_mods)};
    }

    Step utf8_character(std::size_t at) const {
        const std::uint8_t lead = bytes_[at];
        std::size_t need = 0;
        std::uint32_t code = 0;
        std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            code = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            code = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return {1, unknown_key_word};
        }
        for (std::size_t k = 1; k <= need; ++k) {
            if (at + k == length_) return incomplete(at);
            const std::uint8_t c = bytes_[at + k];
            const bool fits = k == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
            // A broken character is one key for the bytes it had.
            if (!fits) return {k, unknown_key_word};
            code = (code << 6) | (c & 0x3F);
        }
        return {need + 1, cp437_key(code)};
    }

    // Only the upper half: the graphics that code page 437 shows for control
    // codes would otherwise type as Enter, Esc or Backspace.
    static std::uint16_t cp437_key(std::uint32_t code) {
        for (unsigned c = 0x80; c <= 0xFF; ++c) {
            if (cp437_to_unicode(static_cast<std::uint8_t>(c)) == code) return static_cast<std::uint16_t>(c);
        }
        return unknown_key_word;
    }

    const std::uint8_t* bytes_;
    std::size_t length_;
    bool timed_out_;
    bool utf8_;
};

}  // namespace

std::size_t key_form_count() { return key_form_rows; }

const char* key_form_sequence(std::size_t row) {
    return row < key_form_rows ? key_forms[row].sequence : nullptr;
}

Decoded decode_input(const std::uint8_t* bytes, std::size_t length, unsigned idle_ms, bool utf8,
                     TerminalEvent* events, std::size_t max_events) {
    Decoded result{0, 0};
    if (bytes == nullptr || events == nullptr) return result;
    const Decoder decoder(bytes, length, idle_ms, utf8);
    while (result.consumed < length && result.event_count < max_events) {
        const Step s = decoder.step(result.consumed);
        if (s.size == 0) break;
        result.consumed += s.size;
        if (s.yields == Yields::key) {
            events[result.event_count++] = {TerminalEventKind::key, s.key, {0, false, 0, 0}};
        } else if (s.yields == Yields::pointer) {
            events[result.event_count++] = {TerminalEventKind::pointer, 0, s.pointer};
        }
    }
    return result;
}

}  // namespace pc::posix
