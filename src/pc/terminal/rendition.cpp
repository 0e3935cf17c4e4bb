#include "pc/terminal/rendition.h"

#include <cstring>

#include "pc/emulated/vga_palette.h"

namespace pc::terminal {

namespace {

// The xterm colours nearest to the VGA ones, whatever theme the terminal has.
constexpr std::uint8_t xterm_index[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// The PC numbers its colours blue first, ANSI red first.
constexpr std::uint8_t ansi_index[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// A colour's parameters, as SGR takes them in each mode: worked out when
// the tool is built, since every frame sends hundreds of them.
struct ColorText {
    char text[16];
    std::uint8_t length;
};

constexpr ColorText color_text(ColorMode mode, bool background, int color) {
    ColorText t{};
    const auto put = [&t](char c) { t.text[t.length++] = c; };
    const auto put_number = [&put](unsigned value) {
        char digits[3] = {};
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) put(digits[--count]);
    };
    if (color < 0) {
        put_number(background ? 49 : 39);
        return t;
    }
    switch (mode) {
        case ColorMode::truecolor: {
            const emulated::Rgb& rgb = emulated::vga_palette[color];
            put(background ? '4' : '3');
            put('8');
            put(';');
            put('2');
            put(';');
            put_number(rgb.red);
            put(';');
            put_number(rgb.green);
            put(';');
            put_number(rgb.blue);
            break;
        }
        case ColorMode::xterm256:
            put(background ? '4' : '3');
            put('8');
            put(';');
            put('5');
            put(';');
            put_number(xterm_index[color]);
            break;
        case ColorMode::ansi16:
        case ColorMode::ansi8: {
            const unsigned ansi = ansi_index[color];
            const unsigned base = ansi < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
            put_number(base + ansi % 8);
            break;
        }
        case ColorMode::none:
            break;
    }
    return t;
}

constexpr int mode_count = static_cast<int>(ColorMode::truecolor) + 1;
// By mode, then foreground and background, then colour + 1 (the default first).
struct ColorTexts {
    ColorText texts[mode_count][2][17];
};
constexpr ColorTexts color_texts = [] {
    ColorTexts all{};
    for (int mode = 0; mode < mode_count; ++mode) {
        for (int background = 0; background < 2; ++background) {
            for (int color = -1; color < 16; ++color) {
                all.texts[mode][background][color + 1] =
                    color_text(static_cast<ColorMode>(mode), background != 0, color);
            }
        }
    }
    return all;
}();

// Appends parameters; the longest sequence fits by construction, with room
// for a colour's whole text past it, so no bounds are checked beyond the
// buffer's own size.
class Params {
public:
    explicit Params(char* out) : out_(out) {}
    void put(char c) { out_[size_++] = c; }
    void put(const ColorText& t) {
        std::memcpy(out_ + size_, t.text, sizeof t.text);
        size_ += t.length;
    }
    // The flags' codes, 1 to 27.
    void put_code(unsigned value) {
        if (value >= 10) put(static_cast<char>('0' + value / 10));
        put(static_cast<char>('0' + value % 10));
    }
    void separate() {
        if (size_ != 0) put(';');
    }
    std::size_t size() const { return size_; }
    const char* data() const { return out_; }

private:
    char* out_;
    std::size_t size_ = 0;
};

void put_color(Params& p, bool background, int color, ColorMode mode) {
    p.put(color_texts.texts[static_cast<int>(mode)][background ? 1 : 0][color < 0 ? 0 : (color & 15) + 1]);
}

// The parameters that take the terminal from `from` to `to`. False when that
// needs switching a rendition off where the terminal may only know the reset
// (a real VT100 has no SGR 22, 24, 25 or 27).
bool put_changes(Params& p, const Look& from, const Look& to, ColorMode mode) {
    auto flag = [&](bool was, bool is, unsigned on, unsigned off) {
        if (was == is) return true;
        if (!is && mode == ColorMode::none) return false;
        p.separate();
        p.put_code(is ? on : off);
        return true;
    };
    if (!flag(from.bold, to.bold, 1, 22) || !flag(from.underline, to.underline, 4, 24) ||
        !flag(from.blink, to.blink, 5, 25) || !flag(from.reverse, to.reverse, 7, 27)) {
        return false;
    }
    if (from.foreground != to.foreground) {
        p.separate();
        put_color(p, false, to.foreground, mode);
    }
    if (from.background != to.background) {
        p.separate();
        put_color(p, true, to.background, mode);
    }
    return true;
}

// Unless something is switched off, the changes alone are a part of what a
// reset must set again, so they are the shorter.
bool switches_off(const Look& from, const Look& to) {
    return (from.bold && !to.bold) || (from.underline && !to.underline) || (from.blink && !to.blink) ||
           (from.reverse && !to.reverse) || (from.foreground >= 0 && to.foreground < 0) ||
           (from.background >= 0 && to.background < 0);
}

}  // namespace

Look look_of(std::uint8_t attribute, ColorMode mode) {
    const auto foreground = static_cast<std::int8_t>(attribute & 0x0F);
    const auto background = static_cast<std::int8_t>((attribute >> 4) & 0x07);
    const bool blink = (attribute & 0x80) != 0;
    switch (mode) {
        case ColorMode::none: {
            if (blank_on_monochrome(attribute, mode)) return terminal_default;
            Look look = terminal_default;
            look.bold = (attribute & 0x08) != 0;
            look.blink = blink;
            look.reverse = (attribute & 0x77) == 0x70;
            look.underline = (attribute & 0x77) == 0x01;
            return look;
        }
        case ColorMode::ansi8:
            return Look{static_cast<std::int8_t>(foreground & 7), background, foreground >= 8, false, blink, false};
        case ColorMode::ansi16:
        case ColorMode::xterm256:
        case ColorMode::truecolor:
            break;
    }
    return Look{foreground, background, false, false, blink, false};
}

CellLook cell_look(std::uint8_t attribute, Moment moment, ColorMode mode) {
    if (moment == Moment::last && attribute == 0x07) return CellLook{terminal_default, false};
    return CellLook{look_of(attribute, mode), blank_on_monochrome(attribute, mode)};
}

std::size_t rendition_change(const Look& from, const Look& to, ColorMode mode, char (&out)[max_rendition_bytes]) {
    if (from == to) return 0;
    out[0] = '\x1b';
    out[1] = '[';
    Params changes(out + 2);
    if (!switches_off(from, to)) {
        put_changes(changes, from, to, mode);
    } else {
        char reset_text[max_rendition_bytes];
        Params reset(reset_text);
        if (!(to == terminal_default)) {
            reset.put('0');
            put_changes(reset, terminal_default, to, mode);
        }
        if (!put_changes(changes, from, to, mode) || changes.size() > reset.size()) {
            changes = Params(out + 2);
            for (std::size_t i = 0; i < reset.size(); ++i) changes.put(reset.data()[i]);
        }
    }
    out[2 + changes.size()] = 'm';
    return changes.size() + 3;
}

}  // namespace pc::terminal
