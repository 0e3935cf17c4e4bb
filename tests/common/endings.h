// Every way a run ends, and what must follow each: the exit status, whether
// the edits reach the target, what the terminal is handed back with, and
// the last image. One table for every suite; each plays the rows its
// platform has (the DOS suite the keys and the failure, the terminal suites
// the rest as well).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "keys.h"

namespace oracle {

enum class EndingKind {
    key,      // F3, Esc or F10 ends the editor
    signal,   // a signal whose default action ends a process, SIGKILL among them
    fault,    // a signal of a fault: the process ends by it, the modes restored
    failure,  // the target cannot be found
};

struct Ending {
    const char* name;
    EndingKind kind;
    Key key;     // kind key
    int signal;  // kind signal or fault
    int status;  // the exit status, as a shell reports it (128 + n for a signal)
    bool writes;          // the edits reach the target (F10 alone)
    // The terminal's modes as they were found, mouse reporting off among
    // them (all but SIGKILL).
    bool restores_modes;
    // Default colours and character set, the cursor shown and the last image
    // on the normal screen (not after a fault, nor SIGKILL).
    bool hands_back;
    // Played by every suite of its platform: the keys, the three signals a
    // user sends most (Ctrl-C's SIGINT, SIGTERM, SIGHUP), SIGKILL and the
    // failure. The other signals and the faults are played by the signal
    // suite alone, on a terminal that reads and on one that does not.
    bool common;
    const char* message;  // the last image's message; nullptr for the cleared screen
};

const std::vector<Ending>& endings();
inline void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }
const Ending& ending(const std::string& name);

}  // namespace oracle
