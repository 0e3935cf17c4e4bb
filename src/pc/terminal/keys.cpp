// Terminal bytes to BIOS key words.
//
// Each key is one "step" from the front of the buffer: a byte, a UTF-8
// character, ESC + byte (Alt), or a CSI/SS3 sequence. A step that could still
// grow at the end of the buffer waits for escape_timeout_ms of quiet; after
// that whatever it has is one key, so nothing is ever stuck. A sequence is
// read by two tables: the grammar says how terminals send a key with its
// modifiers, key_forms which key each plain form is. A mouse report is a
// step too, of one pointer event, or of none where it is malformed or cut
// short: its bytes never come out as keys. Cursor position reports are taken
// out before the steps, so that the bytes around them keep their own times.
#include "pc/terminal/keys.h"

#include "pc/emulated/cp437.h"
#include "pc/emulated/key_words.h"

namespace pc::terminal {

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
    case 0x7F: return emulated::words_of(emulated::NamedKey::backspace).plain;
    case 0x09: return emulated::words_of(emulated::NamedKey::tab).plain;
    case 0x0A:
    case 0x0D: return emulated::words_of(emulated::NamedKey::enter).plain;
    case 0x1B: return emulated::esc_key_word;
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

// The keys that come as sequences: the PC's named keys, in the order of
// its table of key words, then the keypad.
enum class Named : std::uint8_t {
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    up, down, left, right, home, end, page_up, page_down, insert, del, tab,
    // The keypad in application mode types its characters, as Num Lock has it.
    pad_enter, pad_0, pad_1, pad_2, pad_3, pad_4, pad_5, pad_6, pad_7, pad_8, pad_9,
    pad_star, pad_plus, pad_comma, pad_minus, pad_period, pad_slash, pad_equals,
    count
};

using emulated::KeyWords;
using emulated::NamedKey;
using enum Named;

// A keypad key that types its character, which no named key of the PC's is.
constexpr KeyWords typed(std::uint8_t ascii) {
    return {.key = NamedKey::count, .plain = word(printable_scan[ascii - 0x20], ascii)};
}

// The keypad's words, from pad_enter on.
constexpr KeyWords keypad_words[] = {
    // The keypad's Enter is Enter, with no modifier of its own.
    {.key = NamedKey::enter, .plain = emulated::words_of(NamedKey::enter).plain},
    typed('0'), typed('1'), typed('2'), typed('3'), typed('4'),
    typed('5'), typed('6'), typed('7'), typed('8'), typed('9'),
    typed('*'), typed('+'), typed(','), typed('-'), typed('.'), typed('/'), typed('='),
};
constexpr auto first_pad = static_cast<std::size_t>(pad_enter);
static_assert(sizeof keypad_words / sizeof keypad_words[0] == static_cast<std::size_t>(Named::count) - first_pad,
              "keypad_words: one row per keypad key of Named");

// Before the keypad, Named numbers the PC's keys as its table does.
static_assert(static_cast<int>(f1) == static_cast<int>(NamedKey::f1) &&
                  static_cast<int>(up) == static_cast<int>(NamedKey::up) &&
                  static_cast<int>(tab) == static_cast<int>(NamedKey::tab) &&
                  static_cast<std::size_t>(tab) + 1 == first_pad,
              "Named: the PC's keys in the order of NamedKey, then the keypad");

constexpr const KeyWords& words_of(Named key) {
    const auto i = static_cast<std::size_t>(key);
    return i < first_pad ? emulated::words_of(static_cast<NamedKey>(i)) : keypad_words[i - first_pad];
}

// ESC + byte: the BIOS has Alt words for letters, '-' and '=' only. Alt+1 to
// Alt+9 and Alt+0 are F1 to F10, for terminals that keep the function keys
// for themselves.
std::uint16_t alt_key(std::uint8_t b) {
    if (is_letter(b)) return word(printable_scan[b - 0x20], 0);
    if (b >= '1' && b <= '9') return words_of(static_cast<Named>(static_cast<unsigned>(f1) + (b - '1'))).plain;
    if (b == '0') return words_of(f10).plain;
    if (b == '-') return word(0x82, 0);
    if (b == '=') return word(0x83, 0);
    return unknown_key_word;
}

constexpr std::uint8_t mod_shift = 1;
constexpr std::uint8_t mod_alt = 2;
constexpr std::uint8_t mod_ctrl = 4;
constexpr unsigned mod_invalid = 0x100;

// How a sequence opens: ESC [, ESC O, or the Linux console's ESC [ [.
enum class Intro : std::uint8_t { csi, ss3, linux_console };

// The plain forms terminals send, one row per form as a terminal
// multiplexer's key tables have them: introducer, number (0 where the form
// has none) and final byte, and the key. Sorted, so that no form is listed
// twice.
struct KeyForm {
    Intro intro;
    std::uint8_t number;
    std::uint8_t final_byte;
    Named key;
    std::uint8_t mods = 0;  // what the form itself says, on top of any sent with it
};

using enum Intro;

constexpr KeyForm key_forms[] = {
    // CSI letter: xterm's cursor keys in normal mode, its F1-F4 with a
    // modifier (CSI 1;2P), and back tab.
    {.intro = csi, .number = 0, .final_byte = 'A', .key = up},
    {.intro = csi, .number = 0, .final_byte = 'B', .key = down},
    {.intro = csi, .number = 0, .final_byte = 'C', .key = right},
    {.intro = csi, .number = 0, .final_byte = 'D', .key = left},
    {.intro = csi, .number = 0, .final_byte = 'F', .key = end},
    {.intro = csi, .number = 0, .final_byte = 'H', .key = home},
    {.intro = csi, .number = 0, .final_byte = 'P', .key = f1},
    {.intro = csi, .number = 0, .final_byte = 'Q', .key = f2},
    {.intro = csi, .number = 0, .final_byte = 'R', .key = f3},
    {.intro = csi, .number = 0, .final_byte = 'S', .key = f4},
    {.intro = csi, .number = 0, .final_byte = 'Z', .key = tab, .mods = mod_shift},
    // CSI number ~: vt220 and xterm; Home and End are 1 and 4 on the Linux
    // console, 7 and 8 on rxvt; rxvt's F1-F4 are 11 to 14.
    {.intro = csi, .number = 1, .final_byte = '~', .key = home},
    {.intro = csi, .number = 2, .final_byte = '~', .key = insert},
    {.intro = csi, .number = 3, .final_byte = '~', .key = del},
    {.intro = csi, .number = 4, .final_byte = '~', .key = end},
    {.intro = csi, .number = 5, .final_byte = '~', .key = page_up},
    {.intro = csi, .number = 6, .final_byte = '~', .key = page_down},
    {.intro = csi, .number = 7, .final_byte = '~', .key = home},
    {.intro = csi, .number = 8, .final_byte = '~', .key = end},
    {.intro = csi, .number = 11, .final_byte = '~', .key = f1},
    {.intro = csi, .number = 12, .final_byte = '~', .key = f2},
    {.intro = csi, .number = 13, .final_byte = '~', .key = f3},
    {.intro = csi, .number = 14, .final_byte = '~', .key = f4},
    {.intro = csi, .number = 15, .final_byte = '~', .key = f5},
    {.intro = csi, .number = 17, .final_byte = '~', .key = f6},
    {.intro = csi, .number = 18, .final_byte = '~', .key = f7},
    {.intro = csi, .number = 19, .final_byte = '~', .key = f8},
    {.intro = csi, .number = 20, .final_byte = '~', .key = f9},
    {.intro = csi, .number = 21, .final_byte = '~', .key = f10},
    {.intro = csi, .number = 23, .final_byte = '~', .key = f11},
    {.intro = csi, .number = 24, .final_byte = '~', .key = f12},
    // SS3 letter: cursor keys in application mode, F1-F4, the keypad in
    // application mode, and rxvt's Ctrl+arrows.
    {.intro = ss3, .number = 0, .final_byte = 'A', .key = up},
    {.intro = ss3, .number = 0, .final_byte = 'B', .key = down},
    {.intro = ss3, .number = 0, .final_byte = 'C', .key = right},
    {.intro = ss3, .number = 0, .final_byte = 'D', .key = left},
    {.intro = ss3, .number = 0, .final_byte = 'F', .key = end},
    {.intro = ss3, .number = 0, .final_byte = 'H', .key = home},
    {.intro = ss3, .number = 0, .final_byte = 'M', .key = pad_enter},
    {.intro = ss3, .number = 0, .final_byte = 'P', .key = f1},
    {.intro = ss3, .number = 0, .final_byte = 'Q', .key = f2},
    {.intro = ss3, .number = 0, .final_byte = 'R', .key = f3},
    {.intro = ss3, .number = 0, .final_byte = 'S', .key = f4},
    {.intro = ss3, .number = 0, .final_byte = 'X', .key = pad_equals},
    {.intro = ss3, .number = 0, .final_byte = 'a', .key = up, .mods = mod_ctrl},
    {.intro = ss3, .number = 0, .final_byte = 'b', .key = down, .mods = mod_ctrl},
    {.intro = ss3, .number = 0, .final_byte = 'c', .key = right, .mods = mod_ctrl},
    {.intro = ss3, .number = 0, .final_byte = 'd', .key = left, .mods = mod_ctrl},
    {.intro = ss3, .number = 0, .final_byte = 'j', .key = pad_star},
    {.intro = ss3, .number = 0, .final_byte = 'k', .key = pad_plus},
    {.intro = ss3, .number = 0, .final_byte = 'l', .key = pad_comma},
    {.intro = ss3, .number = 0, .final_byte = 'm', .key = pad_minus},
    {.intro = ss3, .number = 0, .final_byte = 'n', .key = pad_period},
    {.intro = ss3, .number = 0, .final_byte = 'o', .key = pad_slash},
    {.intro = ss3, .number = 0, .final_byte = 'p', .key = pad_0},
    {.intro = ss3, .number = 0, .final_byte = 'q', .key = pad_1},
    {.intro = ss3, .number = 0, .final_byte = 'r', .key = pad_2},
    {.intro = ss3, .number = 0, .final_byte = 's', .key = pad_3},
    {.intro = ss3, .number = 0, .final_byte = 't', .key = pad_4},
    {.intro = ss3, .number = 0, .final_byte = 'u', .key = pad_5},
    {.intro = ss3, .number = 0, .final_byte = 'v', .key = pad_6},
    {.intro = ss3, .number = 0, .final_byte = 'w', .key = pad_7},
    {.intro = ss3, .number = 0, .final_byte = 'x', .key = pad_8},
    {.intro = ss3, .number = 0, .final_byte = 'y', .key = pad_9},
    // The Linux console's F1-F5.
    {.intro = linux_console, .number = 0, .final_byte = 'A', .key = f1},
    {.intro = linux_console, .number = 0, .final_byte = 'B', .key = f2},
    {.intro = linux_console, .number = 0, .final_byte = 'C', .key = f3},
    {.intro = linux_console, .number = 0, .final_byte = 'D', .key = f4},
    {.intro = linux_console, .number = 0, .final_byte = 'E', .key = f5},
};

constexpr std::size_t key_form_rows = sizeof key_forms / sizeof key_forms[0];

constexpr bool before(const KeyForm& a, const KeyForm& b) {
    if (a.intro != b.intro) return a.intro < b.intro;
    if (a.number != b.number) return a.number < b.number;
    return a.final_byte < b.final_byte;
}

constexpr bool forms_sorted() {
    for (std::size_t i = 1; i < key_form_rows; ++i) {
        if (!before(key_forms[i - 1], key_forms[i])) return false;
    }
    return true;
}
static_assert(forms_sorted(), "key_forms: sorted by introducer, number and final byte, each form once");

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

// The parameters a sequence carries, as the grammar's rows name them: n is
// the key's number, m the modifier parameter, 1 a number that must be 1 (or
// 0, or left out before the ';').
enum class Carries : std::uint8_t {
    nothing,   // no parameter
    n,         // n
    n_m,       // n ; m
    one,       // 1
    one_m,     // 1 ; m
    m,         // m alone
};

// Any letter, for the rows that keep the final byte of their plain form.
constexpr std::uint8_t a_letter = 0;

// How terminals send a key and its modifiers, one row per way: what a
// sequence carries and its final byte, the plain form it stands for, and the
// modifiers the way itself says. The modifier parameter m is applied by one
// rule, xterm's: m is 1 plus Shift 1, Alt 2, Ctrl 4. ESC before any of them
// adds Alt.
struct Grammar {
    Intro intro;
    Carries carries;
    std::uint8_t final_byte;  // as sent, or a_letter
    std::uint8_t plain_final = a_letter;  // the plain form's, where it differs
    std::uint8_t mods = 0;
};

constexpr Grammar grammar[] = {
    // CSI n ~ (vt220), CSI n ; m ~ (xterm), and rxvt's CSI n $, ^ and @ for
    // Shift, Ctrl and Ctrl+Shift.
    {.intro = csi, .carries = Carries::n, .final_byte = '~'},
    {.intro = csi, .carries = Carries::n_m, .final_byte = '~'},
    {.intro = csi, .carries = Carries::n, .final_byte = '$', .plain_final = '~', .mods = mod_shift},
    {.intro = csi, .carries = Carries::n, .final_byte = '^', .plain_final = '~', .mods = mod_ctrl},
    {.intro = csi, .carries = Carries::n, .final_byte = '@', .plain_final = '~', .mods = mod_ctrl | mod_shift},
    // CSI X, CSI 1 X and xterm's CSI 1 ; m X.
    {.intro = csi, .carries = Carries::nothing, .final_byte = a_letter},
    {.intro = csi, .carries = Carries::one, .final_byte = a_letter},
    {.intro = csi, .carries = Carries::one_m, .final_byte = a_letter},
    // SS3 X, old xterm's SS3 m X and the newer SS3 1 ; m X.
    {.intro = ss3, .carries = Carries::nothing, .final_byte = a_letter},
    {.intro = ss3, .carries = Carries::m, .final_byte = a_letter},
    {.intro = ss3, .carries = Carries::one_m, .final_byte = a_letter},
    // The Linux console's ESC [ [ X: no modifiers.
    {.intro = linux_console, .carries = Carries::nothing, .final_byte = a_letter},
};

bool carries(Carries what, const Parameters& p) {
    const bool one = p.value[0] <= 1;
    switch (what) {
    case Carries::nothing: return p.given == 0;
    case Carries::n: return p.given == 1;
    case Carries::n_m: return p.given == 2;
    case Carries::one: return p.given == 1 && one;
    case Carries::one_m: return p.given == 2 && one;
    case Carries::m: return p.given == 1;
    }
    return false;
}

// xterm's modifier parameter; Meta and beyond have no PC counterpart.
unsigned modifiers(Carries what, const Parameters& p) {
    unsigned m = 1;
    if (what == Carries::n_m || what == Carries::one_m) m = p.value[1];
    if (what == Carries::m) m = p.value[0];
    if (m < 1 || m > 8) return mod_invalid;
    return m - 1;
}

// Alt wins over Ctrl over Shift, as the PC's keyboard handler decides.
std::uint16_t named_key(Named key, unsigned mods) {
    if (mods & mod_invalid) return unknown_key_word;
    const KeyWords& w = words_of(key);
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

const KeyForm* find_form(Intro intro, unsigned number, std::uint8_t final_byte) {
    for (const KeyForm& form : key_forms) {
        if (form.intro == intro && form.number == number && form.final_byte == final_byte) return &form;
    }
    return nullptr;
}

// A whole sequence: its introducer, the bytes between it and the final
// byte, and the final byte; Alt where ESC came before it.
std::uint16_t sequence_meaning(Intro intro, const std::uint8_t* params, std::size_t param_count,
                         std::uint8_t final_byte, unsigned extra_mods) {
    const Parameters p = parse_parameters(params, param_count);
    if (!p.valid) return unknown_key_word;
    for (const Grammar& way : grammar) {
        if (way.intro != intro || !carries(way.carries, p)) continue;
        if (way.final_byte == a_letter ? !is_letter(final_byte) : way.final_byte != final_byte) continue;
        const bool numbered = way.carries == Carries::n || way.carries == Carries::n_m;
        const KeyForm* form = find_form(intro, numbered ? p.value[0] : 0,
                                        way.plain_final != a_letter ? way.plain_final : final_byte);
        if (form == nullptr) return unknown_key_word;
        return named_key(form->key, modifiers(way.carries, p) | way.mods | form->mods | extra_mods);
    }
    return unknown_key_word;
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
    // `timed_out`: nothing more will join the last of the bytes.
    Decoder(const std::uint8_t* bytes, std::size_t length, bool timed_out, bool utf8)
        : bytes_(bytes), length_(length), timed_out_(timed_out), utf8_(utf8) {}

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
            return sequence(Intro::linux_console, nullptr, 0, c, extra_mods, 4);
        }
        if (bytes_[i] == 'M') return x10_report(at);
        if (bytes_[i] == '<') return sgr_report(at);
        const std::size_t params = i;
        while (i < length_ && is_parameter(bytes_[i])) ++i;
        const std::size_t param_count = i - params;
        // rxvt ends Shift+key with '$', which would otherwise open an
        // intermediate and swallow the next key as the final byte.
        if (i < length_ && bytes_[i] == '$' && param_count > 0 && bytes_[params] <= '9') {
            return sequence(Intro::csi, bytes_ + params, param_count, '$', extra_mods, i + 1 - at);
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
        return sequence(Intro::csi, bytes_ + params, param_count, f, extra_mods, i + 1 - at);
    }

    static Step sequence(Intro intro, const std::uint8_t* params, std::size_t param_count, std::uint8_t final_byte,
                         unsigned extra_mods, std::size_t size) {
        return Step{size, sequence_meaning(intro, params, param_count, final_byte, extra_mods)};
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
        return sequence(Intro::ss3, bytes_ + at + 2, i - (at + 2), f, extra_mods, i + 1 - at);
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

    static std::uint16_t cp437_key(std::uint32_t code) {
        const std::uint8_t c = emulated::cp437_upper_of(code);
        return c != 0 ? c : unknown_key_word;
    }

    const std::uint8_t* bytes_;
    std::size_t length_;
    bool timed_out_;
    bool utf8_;
};

}  // namespace

std::size_t key_form_count() { return key_form_rows; }

KeyFormBytes key_form_bytes(std::size_t row) {
    KeyFormBytes out{};
    if (row >= key_form_rows) return out;
    const KeyForm& form = key_forms[row];
    std::size_t n = 0;
    out.text[n++] = '\x1b';
    out.text[n++] = form.intro == Intro::ss3 ? 'O' : '[';
    if (form.intro == Intro::linux_console) out.text[n++] = '[';
    if (form.number >= 10) out.text[n++] = static_cast<char>('0' + form.number / 10);
    if (form.number != 0) out.text[n++] = static_cast<char>('0' + form.number % 10);
    out.text[n] = static_cast<char>(form.final_byte);
    return out;
}

int input_wait_ms(unsigned quiet_ms, bool bytes_pending) {
    if (!bytes_pending) return -1;
    return quiet_ms >= escape_timeout_ms ? 0 : static_cast<int>(escape_timeout_ms - quiet_ms);
}

namespace {

// Up to five digits, or none; false past that.
bool report_number(const std::uint8_t* bytes, std::size_t length, std::size_t& at, std::uint16_t& value) {
    unsigned v = 0;
    for (std::size_t digits = 0; at < length && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
        if (++digits > 5) return false;
        v = v * 10 + (bytes[at] - '0');
    }
    value = static_cast<std::uint16_t>(v > 0xFFFF ? 0xFFFF : v);
    return true;
}

// The size of a whole cursor position report at `at`, or 0.
std::size_t report_at(const std::uint8_t* bytes, std::size_t length, std::size_t at, CursorReport& report) {
    if (length - at < 4 || bytes[at] != esc || bytes[at + 1] != '[') return 0;
    std::size_t i = at + 2;
    if (!report_number(bytes, length, i, report.row) || i == length || bytes[i] != ';') return 0;
    ++i;
    if (!report_number(bytes, length, i, report.column) || i == length || bytes[i] != 'R') return 0;
    return i + 1 - at;
}

// A report taken out: where it stood among the bytes left, and in the input.
struct Cut {
    std::size_t before;  // index of the byte left that followed it
    std::size_t start;   // in the input
    CursorReport report;
};

// The bytes with the reports taken out, each with its time and where it
// came from.
struct Rest {
    std::uint8_t bytes[decode_room];
    std::uint32_t arrived[decode_room];
    std::size_t origin[decode_room];
    std::size_t length;
    Cut cuts[decode_room / 4];
    std::size_t cut_count;
};

void take_reports_out(const std::uint8_t* bytes, const std::uint32_t* arrived, std::size_t length, Rest& rest) {
    rest.length = 0;
    rest.cut_count = 0;
    auto time_of = [&](std::size_t i) { return arrived != nullptr ? arrived[i] : 0u; };
    for (std::size_t i = 0; i < length;) {
        CursorReport report{0, 0};
        if (const std::size_t size = report_at(bytes, length, i, report); size != 0) {
            Cut cut{rest.length, i, report};
            // Sent together, ESC and the report are one: Alt with it.
            if (rest.length != 0 && rest.bytes[rest.length - 1] == esc && rest.origin[rest.length - 1] == i - 1 &&
                time_of(i - 1) == time_of(i)) {
                --rest.length;
                cut = Cut{rest.length, i - 1, report};
            }
            rest.cuts[rest.cut_count++] = cut;
            i += size;
            continue;
        }
        rest.bytes[rest.length] = bytes[i];
        rest.arrived[rest.length] = time_of(i);
        rest.origin[rest.length] = i;
        ++rest.length;
        ++i;
    }
}

}  // namespace

Decoded decode_timed(const std::uint8_t* bytes, const std::uint32_t* arrived, std::size_t length, std::uint32_t now,
                     std::size_t awaited, bool utf8, TerminalEvent* events, std::size_t max_events) {
    Decoded result{0, 0};
    if (bytes == nullptr || events == nullptr) return result;
    const bool more = length > decode_room;  // past the room: more to come, whatever the time
    if (more) length = decode_room;
    static Rest rest;
    take_reports_out(bytes, arrived, length, rest);

    std::size_t at = 0;          // among the bytes left
    std::size_t next_cut = 0;
    std::size_t part_end = 0;    // the bytes that came without a pause, from `at`
    bool part_closed = false;    // nothing more joins them
    // Reports before `upto` are answers while some are awaited; false where
    // there is no room for one.
    auto pass_reports = [&](std::size_t upto) {
        for (; next_cut < rest.cut_count && rest.cuts[next_cut].before <= upto; ++next_cut) {
            if (awaited == 0) continue;
            if (result.event_count == max_events) return false;
            events[result.event_count++] = {TerminalEventKind::answer, 0, {0, false, 0, 0}, rest.cuts[next_cut].report};
            --awaited;
        }
        return true;
    };
    while (pass_reports(at) && at < rest.length && result.event_count < max_events) {
        if (at >= part_end) {
            std::size_t j = at + 1;
            while (j < rest.length && rest.arrived[j] - rest.arrived[j - 1] < escape_timeout_ms) ++j;
            part_end = j;
            part_closed = j < rest.length || (!more && now - rest.arrived[j - 1] >= escape_timeout_ms);
        }
        const Decoder decoder(rest.bytes, part_end, part_closed, utf8);
        const Step s = decoder.step(at);
        if (s.size == 0) break;
        // Answers that came inside the key follow it: room for them too.
        std::size_t inside = 0;
        for (std::size_t k = next_cut; k < rest.cut_count && rest.cuts[k].before < at + s.size; ++k) ++inside;
        // Only the awaited ones become events; the rest are swallowed.
        if (inside > awaited) inside = awaited;
        if (awaited != 0 && s.yields != Yields::nothing && result.event_count + 1 + inside > max_events) break;
        if (awaited != 0 && s.yields == Yields::nothing && result.event_count + inside > max_events) break;
        at += s.size;
        if (s.yields == Yields::key) {
            events[result.event_count++] = {TerminalEventKind::key, s.key, {0, false, 0, 0}};
        } else if (s.yields == Yields::pointer) {
            events[result.event_count++] = {TerminalEventKind::pointer, 0, s.pointer};
        }
    }
    result.consumed = at < rest.length ? rest.origin[at] : length;
    if (next_cut < rest.cut_count && rest.cuts[next_cut].start < result.consumed) {
        result.consumed = rest.cuts[next_cut].start;
    }
    return result;
}

Decoded decode_input(const std::uint8_t* bytes, std::size_t length, unsigned quiet_ms, bool utf8,
                     TerminalEvent* events, std::size_t max_events) {
    return decode_timed(bytes, nullptr, length, quiet_ms, 0, utf8, events, max_events);
}

}  // namespace pc::terminal
