// The emulated PC on the terminal: brings the terminal up, shows the video
// memory whenever the tool waits for a key, and hands the terminal back.
#pragma once

namespace pc::posix {

// Whether the environment's locale, the first of LC_ALL, LC_CTYPE and LANG
// set and not empty, names UTF-8 for its character set.
bool utf8_locale_named(const char* lc_all, const char* lc_ctype, const char* lang);

// False, with the reason, when there is no terminal the tool can draw on.
bool start(const char*& reason);
// Shows the last image, restores the terminal and gives the exit status; a
// run ended by a signal ends by that signal instead.
int finish(int status);

}  // namespace pc::posix
