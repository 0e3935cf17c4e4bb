#include <cstdio>

#include "control/driver.h"
#include "pc/posix/run.h"

int main() {
    const char* reason = "cannot use the terminal";
    if (!pc::posix::start(reason)) {
        std::fprintf(stderr, "vokcolor: %s\n", reason);
        return 1;
    }
    // A signal that ended the run is reraised after the terminal's restoring.
    return pc::posix::finish(vokcolor_main());
}
