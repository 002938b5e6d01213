#include "platform/signalpipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
// Every other signal whose default ends the process and that only ever comes from outside (a
// fault of the process itself, SIGSEGV, SIGABRT, ..., is left alone; SIGPIPE and SIGXFSZ are
// ignored by the programs, so that a write fails instead). Taken only while at its default: one
// the caller ignores stays ignored.
constexpr std::array<int, 9> kAlsoEnding{SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,  SIGVTALRM,
                                         SIGPROF, SIGXCPU, SIGPOLL, SIGSTKFLT};
constexpr int kMaxSignal = 65;

int pipeFds[2] = {-1, -1};
std::atomic<int> received{0};
std::atomic<int> firstSignal{0};
struct sigaction previous[kMaxSignal];
bool taken[kMaxSignal];

static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int number) {
    const int saved = errno;
    int none = 0;
    firstSignal.compare_exchange_strong(none, number, std::memory_order_relaxed);
    received.fetch_add(1, std::memory_order_relaxed);
    const char byte = 1;
    // A full pipe already holds a pending wake-up, so a failed write loses nothing.
    ssize_t ignored = write(pipeFds[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

}  // namespace

SignalPipe::SignalPipe() {
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    received = 0;
    firstSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // The log's writes, the board's calls and the GUI thread's system calls carry on.
    action.sa_flags = SA_RESTART;
    for (const int s : kSignals) taken[s] = sigaction(s, &action, &previous[s]) == 0;
    const auto takeIfDefault = [&](int s) {
        if (s <= 0 || s >= kMaxSignal) return;
        struct sigaction now {};
        if (sigaction(s, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
        taken[s] = sigaction(s, &action, &previous[s]) == 0;
    };
    for (const int s : kAlsoEnding) takeIfDefault(s);
    // The real-time signals end a process by default too.
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) takeIfDefault(s);
    installed_ = true;
}

SignalPipe::~SignalPipe() {
    if (!installed_) return;
    for (int s = 1; s < kMaxSignal; ++s) {
        if (taken[s]) sigaction(s, &previous[s], nullptr);
        taken[s] = false;
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

int SignalPipe::Received() const {
    return received.load(std::memory_order_relaxed);
}

int SignalPipe::FirstSignal() const {
    return firstSignal.load(std::memory_order_relaxed);
}

void SignalPipe::Wait(int milliseconds) const {
    if (Received() > 0 || milliseconds <= 0) return;
    if (!installed_) {
        usleep(static_cast<useconds_t>(milliseconds) * 1000);
        return;
    }
    pollfd p{pipeFds[0], POLLIN, 0};
    // EINTR or a byte in the pipe: either way the caller looks at Received() again.
    poll(&p, 1, milliseconds);
}

int SignalPipe::ReadFd() const {
    return installed_ ? pipeFds[0] : -1;
}

void SignalPipe::Drain() const {
    char bytes[64];
    if (installed_) {
        while (read(pipeFds[0], bytes, sizeof bytes) > 0) {
        }
    }
}
