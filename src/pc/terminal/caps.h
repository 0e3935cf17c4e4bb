// What the terminal can do, decided once at start from its terminfo entry,
// COLORTERM, GNU screen's STY and the locale. Pure: the entry is read
// elsewhere (posix/terminfo_files.h).
#pragma once

#include <cstdint>

#include "pc/terminal/terminfo.h"

namespace pc::terminal {

enum class ColorMode : std::uint8_t { none, ansi8, ansi16, xterm256, truecolor };

struct Capabilities {
    ColorMode colors;
    bool utf8;         // the locale's character set is UTF-8
    bool hide_cursor;  // the terminal can hide its cursor (civis)
    bool mouse = false;  // the entry knows mouse reports (kmous)
    int lines = 0;       // the entry's size, for a terminal that reports 0 x 0;
    int columns = 0;     // 0 where it gives none
    // Without UTF-8: whether the terminal shows its line-drawing set (else
    // frames in plain ASCII, as where it never said what it takes).
    bool line_drawing = true;
};

// Whether the environment's locale, the first of LC_ALL, LC_CTYPE and LANG
// set and not empty, names UTF-8 for its character set.
bool utf8_locale_named(const char* lc_all, const char* lc_ctype, const char* lang);

// The capabilities of terminal `term` from its entry, or from none (null)
// where terminfo does not know it. `sty` is set inside GNU screen. Where the
// terminal is unusable, `reason` names why ("TERM is not set", ...) and the
// result is false.
bool caps_from_entry(const TermEntry* entry, const char* term, const char* colorterm, const char* sty,
                     bool utf8_locale, Capabilities& caps, const char*& reason);

// The capabilities of a terminal description, without terminfo: for terminals
// terminfo does not know, and for tests.
Capabilities ansi_fallback(const char* colorterm, bool utf8_locale);

}  // namespace pc::terminal
