#include "pc/posix/encoder.h"
