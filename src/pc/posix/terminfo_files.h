// Finding a terminal's compiled terminfo entry where ncurses would find it,
// with no library to load, no heap and a file read once into a buffer of
// its own.
#pragma once

#include "pc/terminal/caps.h"
#include "pc/terminal/terminfo.h"

namespace pc::posix {

// Where entries are looked for, in order: each may be null.
struct TerminfoPlaces {
    const char* terminfo;       // TERMINFO: one directory
    const char* home;           // HOME, for $HOME/.terminfo
    const char* terminfo_dirs;  // TERMINFO_DIRS: directories separated by ':', an empty one the system's
    const char* system_dirs;    // the system's own list, separated by ':'
};

// The places for this process: the environment, then the system's list.
TerminfoPlaces terminfo_places_from_environment();

// Finds `name` as ncurses does (each directory in both the first-letter and
// the two-digit hexadecimal layout) and reads the first sound entry. False
// when there is none: the strings then point at nothing, and until the next
// call they point into the reader's one buffer.
bool load_terminfo(const char* name, const TerminfoPlaces& places, terminal::TermEntry& entry);

// The capabilities of terminal `term`, its entry found in `places` (by
// default the environment's), as caps_from_entry decides them.
bool query_capabilities(const char* term, const char* colorterm, const char* sty, bool utf8_locale,
                        terminal::Capabilities& caps, const char*& reason);
bool query_capabilities(const char* term, const char* colorterm, const char* sty, bool utf8_locale,
                        const TerminfoPlaces& places, terminal::Capabilities& caps, const char*& reason);

}  // namespace pc::posix
