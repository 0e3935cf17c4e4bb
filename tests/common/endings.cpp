#include "endings.h"

#include <csignal>
#include <stdexcept>

namespace oracle {

namespace {

Ending by_key(const char* name, Key key) {
    return Ending{name, EndingKind::key, key, 0, 0, key == Key::f10, true, nullptr};
}

// Like Esc: nothing written, the terminal restored, 128 + n.
Ending by_signal(const char* name, int signal) {
    return Ending{name, EndingKind::signal, Key::esc, signal, 128 + signal, false, true, nullptr};
}

}  // namespace

const std::vector<Ending>& endings() {
    static const std::vector<Ending> table = [] {
        std::vector<Ending> t = {
            by_key("F3", Key::f3),
            by_key("Esc", Key::esc),
            by_key("F10", Key::f10),
            by_signal("SIGINT", SIGINT),
            by_signal("SIGTERM", SIGTERM),
            by_signal("SIGHUP", SIGHUP),
        };
        // Not even a chance to clean up: the target is still untouched.
        t.push_back(Ending{"SIGKILL", EndingKind::signal, Key::esc, SIGKILL, 128 + SIGKILL, false, false, nullptr});
        t.push_back(Ending{"Failure", EndingKind::failure, Key::esc, 0, 1, false, true, "Cannot find vok.exe"});
        return t;
    }();
    return table;
}

const Ending& ending(const std::string& name) {
    for (const Ending& e : endings()) {
        if (name == e.name) return e;
    }
    throw std::invalid_argument("no ending " + name);
}

}  // namespace oracle
