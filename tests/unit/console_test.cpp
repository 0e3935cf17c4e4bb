#include <gtest/gtest.h>

#include "console/display.h"

TEST(Display, Placeholder) { SUCCEED(); }
