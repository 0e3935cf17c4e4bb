// The field editing loop: select a field with Enter, change its colour with
// the arrow and page keys, F2 for the defaults; F3, F10 or Esc end it. With a
// mouse, a press on the chart gives the selected field that value, one on a
// field's label, legend entry or preview region selects it, one on a key line
// of the legend acts as that key, and the wheel steps as Up and Down.
#pragma once

#include "console/keyboard.h"

// Returns the key that ended the loop: key_f3, key_f10 or key_esc.
KeyCode run_editor();
