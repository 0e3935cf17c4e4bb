// The frame of a run: bring up the display, load the colour block, edit,
// write back on F10, close, and leave a blank screen.
#pragma once

inline constexpr const char message_cannot_find[] = "Cannot find vok.exe";
inline constexpr const char message_in_use[] = "vok.exe is in use";
inline constexpr const char message_too_short[] = "vok.exe is too short to hold a color block";
inline constexpr const char message_cannot_read[] = "Cannot read vok.exe";
inline constexpr const char message_cannot_write[] = "Cannot write vok.exe";

inline constexpr int exit_failure_status = 1;

// Runs the tool once; returns the process's exit status.
int vokcolor_main();
