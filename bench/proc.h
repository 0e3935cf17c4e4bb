// The figures of a running process that /proc gives.
#pragma once

#include <sys/types.h>

#include <string>

namespace bench {

// A "Name:   value kB" line of /proc/PID/status or smaps_rollup.
long proc_field(pid_t pid, const char* file, const char* field);
long status_field(pid_t pid, const char* field);

struct CpuUse {
    long ticks;           // utime + stime
    long long on_cpu_ns;  // schedstat's first field, -1 where the kernel has none
    long switches;        // voluntary and involuntary context switches
};
CpuUse cpu_use(pid_t pid);

long minor_faults(pid_t pid);

}  // namespace bench
