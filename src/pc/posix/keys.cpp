#include "pc/posix/keys.h"
