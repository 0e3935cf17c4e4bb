// What a run that cannot go on tells the user, one message a reason, as the
// user reads it on the screen (and the manual page lists them).
#pragma once

namespace oracle::messages {

// No vok.exe here, or one that is no file: nothing to open.
inline constexpr const char* cannot_find = "Cannot find vok.exe";
// Another program holds the file.
inline constexpr const char* in_use = "vok.exe is in use";
// The file ends before the colour block does.
inline constexpr const char* too_short = "vok.exe is too short to hold a color block";
inline constexpr const char* cannot_read = "Cannot read vok.exe";
inline constexpr const char* cannot_write = "Cannot write vok.exe";

}  // namespace oracle::messages
