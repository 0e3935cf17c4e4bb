#include "pc/posix/tty.h"
