#include "pc/terminal/caps.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace pc::terminal {

namespace {

bool is_set(const char* text) {
    return text != nullptr && text[0] != '\0';
}

bool truecolor_requested(const char* colorterm) {
    return is_set(colorterm) && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

// Colour or monochrome is the entry's to say: emulators export COLORTERM to
// every program, whatever TERM the user chose, so it only picks 24-bit
// colour on a terminal that has colours.
ColorMode mode_for(int colors, const char* colorterm) {
    if (colors < 8) {
        return ColorMode::none;
    }
    if (truecolor_requested(colorterm)) {
        return ColorMode::truecolor;
    }
    if (colors >= 256) {
        return ColorMode::xterm256;
    }
    if (colors >= 16) {
        return ColorMode::ansi16;
    }
    return ColorMode::ansi8;
}

bool not_ansi(const char* term, const char*& reason) {
    // The reason must outlive the call, and there is no heap to put it on.
    static char text[160];
    std::snprintf(text, sizeof text, "TERM=%.100s does not take ANSI cursor addressing", term);
    reason = text;
    return false;
}

}  // namespace

// By the name alone: loading the locale would cost start-up time and memory
// for one bit, and a name this system has no locale for still says what the
// terminal expects.
bool utf8_locale_named(const char* lc_all, const char* lc_ctype, const char* lang) {
    const char* name = nullptr;
    for (const char* candidate : {lc_all, lc_ctype, lang}) {
        if (candidate != nullptr && candidate[0] != '\0') {
            name = candidate;
            break;
        }
    }
    if (name == nullptr) return false;
    const char* codeset = std::strchr(name, '.');
    codeset = codeset != nullptr ? codeset + 1 : name;
    // Case, hyphens and underscores aside, as the C library compares
    // character set names.
    const char* wanted = "utf8";
    for (; *codeset != '\0' && *codeset != '@'; ++codeset) {
        if (*codeset == '-' || *codeset == '_') continue;
        const char c = *codeset >= 'A' && *codeset <= 'Z' ? static_cast<char>(*codeset - 'A' + 'a') : *codeset;
        if (c != *wanted) return false;
        ++wanted;
    }
    return *wanted == '\0';
}

Capabilities ansi_fallback(const char* colorterm, bool utf8_locale) {
    return Capabilities{mode_for(8, colorterm), utf8_locale, true, false, 0, 0};
}

bool caps_from_entry(const TermEntry* entry, const char* term, const char* colorterm, const char* sty,
                     bool utf8_locale, Capabilities& caps, const char*& reason) {
    if (!is_set(term)) {
        reason = "TERM is not set";
        return false;
    }
    // GNU screen passes COLORTERM on from the terminal outside it but shows
    // no 24-bit colour; and while a program takes mouse reports it holds a
    // lone Esc back until the next key, so Esc would not quit.
    const bool inside_screen = is_set(sty);
    if (inside_screen) colorterm = nullptr;
    if (entry == nullptr) {
        caps = ansi_fallback(colorterm, utf8_locale);
        return true;
    }
    // The tool sends ESC [ row ; column H and nothing else to move the
    // cursor: an entry that does not say so is another kind of terminal,
    // generic (gn) or not, and paper cannot be repainted at all.
    if (entry->hardcopy || !cup_is_ansi(entry->cup)) {
        return not_ansi(term, reason);
    }
    caps = Capabilities{mode_for(entry->colors, colorterm),
                        utf8_locale,
                        entry->civis != nullptr,
                        entry->kmous != nullptr && !inside_screen,
                        entry->lines > 0 ? entry->lines : 0,
                        entry->columns > 0 ? entry->columns : 0};
    return true;
}

}  // namespace pc::terminal
