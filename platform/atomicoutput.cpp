#include "platform/atomicoutput.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// Temporaries being written, for the signal handler: fixed storage, as a handler may not
// allocate. More outputs at once than slots are still written, only not cleared by a signal.
constexpr int kSlots = 8;
char slotPath[kSlots][PATH_MAX];
std::atomic<bool> slotUsed[kSlots];
std::mutex slotMutex;
std::once_flag handlersOnce;

extern "C" void RemoveTemporariesAndDie(int sig) {
    for (int i = 0; i < kSlots; ++i)
        if (slotUsed[i].load()) ::unlink(slotPath[i]);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Every signal from outside whose default ends the process, and only where it would: a
// program's own handler stays (scanrec and the window stop a scan on theirs).
void InstallHandlers() {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                          SIGPROF, SIGXCPU, SIGPOLL, SIGPIPE}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction act {};
        act.sa_handler = RemoveTemporariesAndDie;
        sigemptyset(&act.sa_mask);
        ::sigaction(sig, &act, nullptr);
    }
}

int TakeSlot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    std::call_once(handlersOnce, InstallHandlers);
    std::lock_guard lock(slotMutex);
    for (int i = 0; i < kSlots; ++i) {
        if (slotUsed[i].load()) continue;
        std::memcpy(slotPath[i], path.c_str(), path.size() + 1);
        slotUsed[i].store(true);
        return i;
    }
    return -1;
}

void FreeSlot(int& slot) {
    if (slot >= 0) slotUsed[slot].store(false);
    slot = -1;
}

// Six letters or digits, as mkstemp's, from the system's random source.
std::string RandomSuffix() {
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No random source: the clock and the process number still differ between tries.
        const auto seed =
            static_cast<unsigned long>(::clock()) ^ static_cast<unsigned long>(::getpid());
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>((seed >> (i * 5)) + i * 37);
    }
    std::string out;
    for (const unsigned char b : bytes) out += kChars[b % (sizeof kChars - 1)];
    return out;
}

std::string Reason(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

}  // namespace

AtomicOutput::~AtomicOutput() {
    Abandon();
}

bool AtomicOutput::Open(const std::string& path, std::string& error) {
    Abandon();
    path_ = target_ = path;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        error = Reason(path, EISDIR);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error = Reason(path, errno);
            return false;
        }
        writePath_ = path;
        direct_ = open_ = true;
        return true;
    }
    struct stat link {};
    if (exists && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved)) target_ = resolved;
    }
    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // The temporary's name is known to the signal handler before the file exists: a signal
    // that comes as it is created still removes it (removing a name not created yet is
    // harmless).
    std::string temp;
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temp = folder + "." + base + ".part-" + RandomSuffix();
        slot_ = TakeSlot(temp);
        fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0) break;
        const int why = errno;
        FreeSlot(slot_);
        if (why != EEXIST || attempt == 99) {
            error = Reason(path, why);
            return false;
        }
    }
    // The mode a plain create would give, or the replaced file's.
    mode_t mode = 0;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
    writePath_ = temp;
    open_ = true;
    return true;
}

bool AtomicOutput::Commit(std::string& error, bool sync) {
    if (!open_) {
        error = path_ + ": not open";
        return false;
    }
    if (direct_) {
        const int fd = fd_;
        fd_ = -1;
        open_ = false;
        if (fd >= 0 && ::close(fd) != 0) {
            error = Reason(path_, errno);
            return false;
        }
        return true;
    }
    // Written through the descriptor or by name (a library's own): synced either way.
    const int fd = fd_ >= 0 ? fd_ : sync ? ::open(writePath_.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    int failed = fd < 0 && sync ? errno : 0;
    if (!failed && sync && ::fsync(fd) != 0) failed = errno;
    if (fd >= 0 && ::close(fd) != 0 && !failed) failed = errno;
    fd_ = -1;
    if (!failed && ::rename(writePath_.c_str(), target_.c_str()) != 0) failed = errno;
    if (failed) {
        error = Reason(path_, failed);
        Abandon();
        return false;
    }
    FreeSlot(slot_);
    open_ = false;
    return true;
}

void AtomicOutput::Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (open_ && !direct_) ::unlink(writePath_.c_str());
    FreeSlot(slot_);
    open_ = false;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error,
                    bool sync) {
    AtomicOutput out;
    if (!out.Open(path, error)) return false;
    while (!bytes.empty()) {
        const ssize_t n = ::write(out.Fd(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = Reason(path, n < 0 ? errno : ENOSPC);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return out.Commit(error, sync);
}
