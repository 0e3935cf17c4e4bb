// The least any such tool can do: the terminal, raw mode as the tool sets
// it, one precomputed screen in one write, one key. The benchmark's yardstick.
#include <fcntl.h>
#include <unistd.h>

#include "floor_screen.inc"
#include "pc/posix/raw_modes.h"

int main() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios saved{};
    if (fd < 0 || tcgetattr(fd, &saved) != 0) return 1;
    const termios modes = pc::posix::raw_modes(saved);
    tcsetattr(fd, TCSADRAIN, &modes);
    if (write(fd, floor_screen, sizeof floor_screen) != static_cast<ssize_t>(sizeof floor_screen)) return 1;
    char key;
    const ssize_t n = read(fd, &key, 1);
    tcsetattr(fd, TCSADRAIN, &saved);
    return n == 1 ? 0 : 1;
}
