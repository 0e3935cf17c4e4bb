/*
 * Runs the tool between start and finish; a failed start prints its reason and returns 1.
 */
#include <cstdio>

#include "control/driver.h"
#include "pc/windows/console.h"

int main() {
    const char* reason = "cannot use the console";
    if (!pc::windows::start(reason)) {
        std::fprintf(stderr, "vokcolor: %s\n", reason);
        return 1;
    }
    return pc::windows::finish(vokcolor_main());
}
