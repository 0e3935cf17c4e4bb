/*
 * Builds one table of the ways a run can end and finds rows in it by name. Helpers fill in the
 * rows that follow a pattern, while SIGKILL and the failure are spelled out because they fit none
 * of them. The table is made on the first call of endings(), and ending() searches that same
 * table, so a reference to a row stays valid between calls.
 */
#include "endings.h"

#include <csignal>
#include <stdexcept>

#include "messages.h"

namespace oracle {

namespace {

Ending by_key(const char* name, Key key) {
    return Ending{name, EndingKind::key, key, 0, 0, key == Key::f10, true, true, true, nullptr};
}

// As Esc does: nothing written, the terminal handed back, 128 + n.
Ending by_signal(const char* name, int signal, bool common = false) {
    // Esc merely fills the key column here. SIGINT, signal 2, gives status 130.
    return Ending{name, EndingKind::signal, Key::esc, signal, 128 + signal, false, true, true, common, nullptr};
}

// The modes are restored but the screen is not handed back, so these two flags must stay apart.
Ending by_fault(const char* name, int signal) {
    return Ending{name, EndingKind::fault, Key::esc, signal, 128 + signal, false, true, false, false, nullptr};
}

}  // namespace

const std::vector<Ending>& endings() {
    // With glibc SIGRTMIN and SIGRTMAX are calls made at run time, so the rows cannot be
    // compile-time constants.
    static const std::vector<Ending> table = [] {
        std::vector<Ending> t = {
            by_key("F3", Key::f3),
            by_key("Esc", Key::esc),
            by_key("F10", Key::f10),
            by_signal("SIGINT", SIGINT, true),
            by_signal("SIGTERM", SIGTERM, true),
            by_signal("SIGHUP", SIGHUP, true),
            by_signal("SIGQUIT", SIGQUIT),
            by_signal("SIGUSR1", SIGUSR1),
            by_signal("SIGUSR2", SIGUSR2),
            by_signal("SIGALRM", SIGALRM),
            by_signal("SIGVTALRM", SIGVTALRM),
            by_signal("SIGPROF", SIGPROF),
            by_signal("SIGXCPU", SIGXCPU),
            by_signal("SIGXFSZ", SIGXFSZ),
#ifdef SIGPWR
            by_signal("SIGPWR", SIGPWR),
#endif
#ifdef SIGSTKFLT
            by_signal("SIGSTKFLT", SIGSTKFLT),
#endif
#ifdef SIGPOLL
            by_signal("SIGPOLL", SIGPOLL),
#endif
            by_signal("SIGRTMIN", SIGRTMIN),
            by_signal("SIGRTMAX", SIGRTMAX),
            by_fault("SIGSEGV", SIGSEGV),
            by_fault("SIGBUS", SIGBUS),
            by_fault("SIGILL", SIGILL),
            by_fault("SIGFPE", SIGFPE),
            by_fault("SIGABRT", SIGABRT),
            by_fault("SIGSYS", SIGSYS),
            by_fault("SIGTRAP", SIGTRAP),
        };
        // Not even a chance to clean up: the target is still untouched.
        t.push_back(Ending{"SIGKILL", EndingKind::signal, Key::esc, SIGKILL, 128 + SIGKILL, false, false, false, true,
                           nullptr});
        t.push_back(Ending{"Failure", EndingKind::failure, Key::esc, 0, 1, false, true, true, true,
                           oracle::messages::cannot_find});
        return t;
    }();
    return table;
}

const Ending& ending(const std::string& name) {
    for (const Ending& e : endings()) {
        if (name == e.name) return e;
    }
    // A misspelt name, or a signal the #ifdefs left out on this platform, throws instead of
    // yielding some other row.
    throw std::invalid_argument("no ending " + name);
}

}  // namespace oracle
