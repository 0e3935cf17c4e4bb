// The field editing loop: select a field with Enter, change its colour with
// the arrow and page keys, F2 for the defaults; F3, F10 or Esc end it.
#pragma once

#include "console/keyboard.h"

// Returns the key that ended the loop: key_f3, key_f10 or key_esc.
KeyCode run_editor();
