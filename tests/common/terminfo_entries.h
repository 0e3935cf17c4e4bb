// Entries a test names that an installation may lack (adm3a, lpr and
// xterm-16color come with a package of their own): a test that needs one
// looks first, where the tool would look, and is skipped with the reason
// below where it is missing.
#pragma once

#include <cstdlib>
#include <string>

namespace oracle {

// Whether infocmp finds `term` in the environment the tool runs in: `env` is
// what env(1) starts it with ("-i PATH=/usr/bin:/bin ..."), empty for this
// process's own.
inline bool has_terminfo_entry(const std::string& term, const std::string& env = {}) {
    const std::string command = (env.empty() ? "" : "env " + env + " ") + "infocmp '" + term + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The reason a test gives when skipped; `terms` may name several.
inline std::string no_terminfo_entry(const std::string& terms) {
    return "terminfo has no entry for " + terms + " (Debian: ncurses-term)";
}

}  // namespace oracle
