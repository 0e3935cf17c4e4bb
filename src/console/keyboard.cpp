#include "console/keyboard.h"

#include "pc/pc.h"

KeyCode read_key() {
    return key_code_of(pc::bios_read_key());
}
