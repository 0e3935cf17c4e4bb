#include "pc/posix/caps.h"

#include <cstdio>
#include <cstring>

#include <term.h>

namespace pc::posix {

namespace {

bool is_set(const char* text) {
    return text != nullptr && text[0] != '\0';
}

bool truecolor_requested(const char* colorterm) {
    return is_set(colorterm) && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

// tigetstr answers (char*)-1 for a name that is not a string capability.
bool has_string(const char* name) {
    const char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<const char*>(-1);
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

bool cannot_position(const char* term, const char*& reason) {
    // The reason must outlive the call, and there is no heap to put it on.
    static char text[160];
    std::snprintf(text, sizeof text, "the terminal '%.100s' cannot position the cursor", term);
    reason = text;
    return false;
}

}  // namespace

Capabilities ansi_fallback(const char* colorterm, bool utf8_locale) {
    return Capabilities{mode_for(8, colorterm), utf8_locale, true};
}

bool query_capabilities(const char* term, const char* colorterm, bool utf8_locale, Capabilities& caps,
                        const char*& reason) {
    if (!is_set(term)) {
        reason = "TERM is not set";
        return false;
    }
    // With err given, setupterm reports through it instead of printing. It
    // refuses a hardcopy terminal it has found (err 1) and a generic entry
    // without cursor addressing (err 0, as for an unknown one).
    int err = 0;
    const bool found = setupterm(term, -1, &err) == 0;
    if (!found && err == 1) {
        return cannot_position(term, reason);
    }
    if (!found) {
        caps = ansi_fallback(colorterm, utf8_locale);
        return true;
    }
    // A generic entry stands for a terminal of a type nobody knew.
    if (tigetflag("gn") > 0) {
        del_curterm(cur_term);
        caps = ansi_fallback(colorterm, utf8_locale);
        return true;
    }
    const bool can_position = has_string("cup");
    const int colors = tigetnum("colors");
    const bool can_hide = has_string("civis");
    del_curterm(cur_term);

    if (!can_position) {
        return cannot_position(term, reason);
    }
    caps = Capabilities{mode_for(colors, colorterm), utf8_locale, can_hide};
    return true;
}

}  // namespace pc::posix
