// A failing fdatasync on demand. Nothing short of a failing disk makes the kernel's sync fail, so
// a test program that includes this header (in exactly one of its files) links this fdatasync in
// place of the C library's: it counts the calls and, while syncFault.error is set, fails with it;
// otherwise it is the system call itself.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

struct SyncFault {
    int calls = 0;
    int error = 0;  // errno to fail with; 0: sync for real
};
inline SyncFault syncFault;

extern "C" int fdatasync(int fd) {
    ++syncFault.calls;
    if (syncFault.error != 0) {
        errno = syncFault.error;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}
