// Every way a run ends, and what must follow each: the exit status, whether
// the edits reach the target, whether the terminal is handed back, and the
// last image. One table for every suite; each plays the rows its platform
// has (the DOS suite the keys and the failure, the terminal suites all).
#pragma once

#include <string>
#include <vector>

#include "keys.h"

namespace oracle {

enum class EndingKind { key, signal, failure };

struct Ending {
    const char* name;
    EndingKind kind;
    Key key;     // the key that ends the editor (kind key)
    int signal;  // the signal sent to the tool (kind signal)
    int status;  // the exit status, as a shell reports it (128 + n for a signal)
    bool writes;      // the edits reach the target (F10 alone)
    bool hands_back;  // the terminal's modes, screen and cursor are restored (not after SIGKILL)
    const char* message;  // the last image's message; nullptr for the cleared screen
};

// F3, Esc, F10, the signals that end a run, SIGKILL, and a target that
// cannot be found.
const std::vector<Ending>& endings();
const Ending& ending(const std::string& name);

}  // namespace oracle
