// The least any such tool can do: the terminal, raw mode as the tool sets
// it, one precomputed screen in one write, one key. The benchmark's yardstick.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "floor_screen.inc"

int main() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios saved{};
    if (fd < 0 || tcgetattr(fd, &saved) != 0) return 1;
    termios modes = saved;
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    modes.c_lflag |= ISIG;
    modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    tcsetattr(fd, TCSADRAIN, &modes);
    if (write(fd, floor_screen, sizeof floor_screen) != static_cast<ssize_t>(sizeof floor_screen)) return 1;
    char key;
    const ssize_t n = read(fd, &key, 1);
    tcsetattr(fd, TCSADRAIN, &saved);
    return n == 1 ? 0 : 1;
}
