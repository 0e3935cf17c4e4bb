#include "suite.h"

#include <unistd.h>
#if __has_include(<sys/inotify.h>)
#include <sys/inotify.h>
#define VOK_HAVE_INOTIFY 1
#endif

namespace e2e {

FileWatch::FileWatch(const std::string& directory, const std::string& name) : name_(name) {
#ifdef VOK_HAVE_INOTIFY
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, directory.c_str(), IN_ALL_EVENTS);
#else
    (void)directory;
#endif
}

FileWatch::~FileWatch() {
    if (fd_ >= 0) close(fd_);
}

std::string FileWatch::events() {
    std::string out;
#ifdef VOK_HAVE_INOTIFY
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->len > 0 && name_ == e->name) {
                if (e->mask & IN_OPEN) out += "open ";
                if (e->mask & IN_ACCESS) out += "access ";
                if (e->mask & IN_MODIFY) out += "modify ";
                if (e->mask & IN_ATTRIB) out += "attrib ";
                if (e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) out += "close ";
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
#endif
    return out;
}

int FileWatch::opens() {
    const std::string all = events();
    int count = 0;
    for (std::size_t at = all.find("open "); at != std::string::npos; at = all.find("open ", at + 1)) ++count;
    return count;
}

namespace {

// Servers of runs killed before their end, left by an earlier run of this
// suite, go before it starts; and those of its own runs that still stand
// go once a case has failed and at its end, whatever the outcome.
class EndServersAtTheEnd : public ::testing::Environment {
    void SetUp() override { end_abandoned_servers(); }
    void TearDown() override { end_servers(); }
};

class EndServersOfAFailedCase : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (info.result() != nullptr && info.result()->Failed()) end_servers();
    }
};

[[maybe_unused]] const bool servers_ended = [] {
    ::testing::AddGlobalTestEnvironment(new EndServersAtTheEnd);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndServersOfAFailedCase);
    return true;
}();

}  // namespace

::testing::AssertionResult shows(const TmuxRun& run, const expected::Screen& want, Mode mode) {
    const Capture c = run.wait_for([&](const Capture& s) { return differences(s, want, mode).empty(); }, patience);
    const std::string d = differences(c, want, mode);
    if (d.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << d;
}

}  // namespace e2e
