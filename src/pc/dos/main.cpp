#include "control/driver.h"

// Called by the start-up code, which hands the result to INT 21h 4Ch.
extern "C" int dos_main() {
    return vokcolor_main();
}
