// The controlling terminal: open, raw mode, waiting for bytes and signals,
// restoring.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::posix {

// Opens /dev/tty, whatever standard input and output are, and installs the
// signal handlers, every one of them at once. On failure `reason` says why.
bool tty_open(const char*& reason);
void tty_raw();      // no echo, no line input, no flow control, signals kept
void tty_restore();  // the modes found at open
// The modes found at open, the input still waiting discarded (once mouse
// reports are off, none of them reaches the shell), the signals' actions
// as they were.
void tty_close();

// What a fault's handler writes, beside restoring the modes, to hand the
// terminal back in its default rendition (at most 64 bytes).
void tty_set_fault_reset(const char* data, std::size_t size);

// Writes all of it, retrying on short writes and interruptions, and waiting
// while the terminal does not read. Once a signal has asked the run to end
// it never waits: what the terminal has not taken yet is discarded, the
// rest given up, and the answer is false. False too when the terminal is
// gone.
bool tty_write(const char* data, std::size_t size);
// Columns and rows of the terminal now.
void tty_size(int& columns, int& rows);
// The size to take where the terminal reports none (0 x 0); 80 x 25 unless
// set, and each part only when above 0.
void tty_size_when_unknown(int columns, int rows);

enum class TtyEvent : std::uint8_t {
    input,      // bytes arrived
    timeout,    // nothing within the time given
    resize,     // SIGWINCH
    terminate,  // a signal that ends the run (SIGINT, SIGTERM, SIGHUP...): `signal` names it
    suspend,    // SIGTSTP
    hangup,     // the terminal is gone: no more input will come
};
struct TtyWait {
    TtyEvent event;
    std::size_t count;  // bytes read, for input
    int signal;         // for terminate
};
// Waits for bytes or a signal; timeout_ms < 0 waits without end. The first
// signal that ends the run is reported once.
TtyWait tty_wait(std::uint8_t* buffer, std::size_t capacity, int timeout_ms);

// Stops the process as SIGTSTP would, the terminal restored; returns after
// SIGCONT with raw mode back. A signal that ends the run, come meanwhile,
// ends it instead: it returns at once, for tty_wait to report it.
void tty_suspend();

// After the terminal is restored, ends the process by the signal that asked
// for it, so the exit status tells it (without a core dump: the run has
// ended as it should).
[[noreturn]] void reraise(int signal);

// Monotonic milliseconds.
std::uint64_t now_ms();

}  // namespace pc::posix
