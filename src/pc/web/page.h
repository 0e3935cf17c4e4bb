// The PC on a web page: the emulated PC's image drawn into the page, the
// page's keys and pointer as INT 16h and the mouse driver hear them, the file
// the user handed to the page as the target.
#pragma once

namespace pc::web {

// Readies the emulated PC: a colour display with a mouse and a wheel.
void start();
// Shows the last image and tells the page how the run ended.
void finish(int status);

}  // namespace pc::web
