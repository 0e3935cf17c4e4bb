#include "control/driver.h"
#include "pc/web/page.h"

int main() {
    pc::web::start();
    const int status = vokcolor_main();
    pc::web::finish(status);
    return status;
}
