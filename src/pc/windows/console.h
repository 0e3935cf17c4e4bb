// The emulated PC on the Windows console: brings the console up, shows the
// video memory whenever the tool waits for a key, and hands the console back.
#pragma once

namespace pc::windows {

// False, with the reason, when there is no console the tool can draw on.
bool start(const char*& reason);
// Shows the last image, restores the console and gives the exit status; a
// run ended by Ctrl-C, Ctrl-Break or the window's closing gives that
// ending's status instead.
int finish(int status);

// The statuses of those endings: the interrupt's and the hangup's numbers
// on POSIX, plus 128, as a shell there reports them.
inline constexpr int interrupt_status = 130;
inline constexpr int hangup_status = 129;

}  // namespace pc::windows
