// The terminal modes the tool runs in, from the ones it found: one place, so
// that the benchmark's floor program sets exactly the same.
#pragma once

#include <termios.h>
#include <unistd.h>

namespace pc::posix {

inline termios raw_modes(termios modes) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    modes.c_lflag |= ISIG;
    modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    // Ctrl-\ would dump core with the terminal left raw; the PC knows no
    // such signal, so it comes through as a key.
    modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    return modes;
}

}  // namespace pc::posix
