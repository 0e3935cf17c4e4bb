#include "pc/posix/glyphs.h"
