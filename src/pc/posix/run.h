// The run on a terminal: brings the terminal up, shows the emulated PC's
// video memory whenever the tool waits for a key, and hands the terminal
// back.
#pragma once

namespace pc::posix {

// False, with the reason, when there is no terminal the tool can draw on.
bool start(const char*& reason);
// Shows the last image, restores the terminal and gives the exit status; a
// run ended by a signal ends by that signal instead.
int finish(int status);

}  // namespace pc::posix
