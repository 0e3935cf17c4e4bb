/*
 * Reads a process's counters from the text files under /proc, afresh at each call. The process
 * must still exist, so callers sample before they let it exit. A missing required field throws
 * through fail, while a missing schedstat is reported as -1.
 */
#include "proc.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "run.h"

namespace bench {

namespace {

std::string proc_file(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fields of /proc/PID/stat after the name, the state (field 3) first.
std::istringstream stat_fields(pid_t pid) {
    const std::string stat = proc_file(pid, "stat");
    // The name stands in parentheses and may itself hold blanks or ')', so the last ')' is the one
    // that closes it.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) fail("unreadable /proc/PID/stat");
    return std::istringstream(stat.substr(close + 2));
}

}  // namespace

long proc_field(pid_t pid, const char* file, const char* field) {
    const std::string text = proc_file(pid, file);
    // The newline in front keeps voluntary_ctxt_switches from matching inside
    // nonvoluntary_ctxt_switches. The + 2 below covers that newline and the colon.
    const std::size_t at = text.find(std::string("\n") + field + ":");
    if (at == std::string::npos) fail(std::string("no ") + field + " in /proc/PID/" + file);
    return std::strtol(text.c_str() + at + std::strlen(field) + 2, nullptr, 10);
}

long status_field(pid_t pid, const char* field) {
    return proc_field(pid, "status", field);
}

CpuUse cpu_use(pid_t pid) {
    std::istringstream fields = stat_fields(pid);
    std::string skip;
    // state (3) ... utime (14) and stime (15).
    for (int i = 3; i < 14; ++i) fields >> skip;
    long utime = 0;
    long stime = 0;
    fields >> utime >> stime;
    const std::string sched = proc_file(pid, "schedstat");
    // atoll stops at the first blank, so "1234 56 7" gives 1234.
    const long long on_cpu = sched.empty() ? -1 : std::atoll(sched.c_str());
    return CpuUse{utime + stime, on_cpu,
                  status_field(pid, "voluntary_ctxt_switches") + status_field(pid, "nonvoluntary_ctxt_switches")};
}

long minor_faults(pid_t pid) {
    std::istringstream fields = stat_fields(pid);
    std::string skip;
    for (int i = 3; i < 10; ++i) fields >> skip;  // state (3) ... minflt (10)
    long faults = 0;
    fields >> faults;
    return faults;
}

}  // namespace bench
