// Runs a piece of a test as an ordinary user. The test process runs as root on CI, where every
// folder can be written; an ordinary user meets the permissions an operator's bench sets up. A
// child process drops to the unprivileged "nobody" ids (it keeps the test's mount namespace, so a
// read-only mount made before stays in force), runs the function and hands back its text.
// Without root the test already is an ordinary user: the function runs in place.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

constexpr uid_t kOrdinaryUid = 65534;
constexpr gid_t kOrdinaryGid = 65534;

// The uid files meant for the ordinary user are given to: nobody when the test runs as root.
inline uid_t OrdinaryUid() {
    return ::geteuid() == 0 ? kOrdinaryUid : ::geteuid();
}
inline gid_t OrdinaryGid() {
    return ::geteuid() == 0 ? kOrdinaryGid : ::getegid();
}

// What `run` returned, or "(...)" naming why the child could not run it.
inline std::string RunAsOrdinaryUser(const std::function<std::string()>& run) {
    if (::geteuid() != 0) return run();
    int fds[2];
    if (::pipe(fds) != 0) return "(no pipe)";
    const pid_t pid = ::fork();
    if (pid < 0) return "(no fork)";
    if (pid == 0) {
        ::close(fds[0]);
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(kOrdinaryGid) == 0 &&
                             ::setuid(kOrdinaryUid) == 0 && ::geteuid() == kOrdinaryUid;
        const std::string out = dropped ? run() : "(could not drop to uid 65534)";
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(the child did not end cleanly)";
    return out;
}
