// The instructions of fixed runs of the tool under callgrind, each run twice.
#pragma once

#include "measures.h"

namespace bench {

int callgrind(const Paths& paths, int downs);

}  // namespace bench
