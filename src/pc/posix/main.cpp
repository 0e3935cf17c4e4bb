#include "control/driver.h"

int main() {
    return vokcolor_main();
}
