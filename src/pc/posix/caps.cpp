#include "pc/posix/caps.h"
