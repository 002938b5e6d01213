// scanrec: the window's recording from a shell, for test rigs, scripts and machines without a
// screen. The very same start-up, scan and service code as the window, no widgets.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/exitcodes.h"
#include "cli/scanrec.h"
#include "cli/summaryfile.h"
#include "device/device.h"
#include "platform/asciitext.h"
#include "platform/clock.h"
#include "platform/filesizesignal.h"
#include "platform/inifile.h"
#include "platform/signalpipe.h"
#include "startup/changesetting.h"
#include "startup/loadsettings.h"
#include "startup/programfiles.h"

namespace {

std::string ExecutablePath(const char* argv0) {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return argv0;
    path.resize(static_cast<std::size_t>(n));
    return path;
}

// The board library this process actually loaded, found from one of its functions.
std::string LoadedLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&CleanServiceUsers), &info) == 0 || !info.dli_fname)
        return "unknown";
    char resolved[4096];
    return realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
}

// Descriptors 0 to 2 that the caller closed are opened on /dev/null, so that no file the
// program opens (the signal pipe, the log) takes their number and gets written by accident.
// Returns which of the three were closed.
std::array<bool, 3> SecureStandardDescriptors() {
    std::array<bool, 3> closed{};
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        closed[static_cast<std::size_t>(fd)] = true;
        const int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) close(opened);  // a lower one was closed too: taken
    }
    return closed;
}

// The settings file a run would take: the one named, or the bench's.
std::string SettingsFile(const ScanrecOptions& options, const std::string& exe) {
    return options.settingsPath.empty() ? SettingsFileFor(ExecutableFolder(exe) + "scanbench")
                                        : options.settingsPath;
}

// A file named on the command line must exist: a typo must not become a new file.
bool NamedFileExists(const ScanrecOptions& options) {
    if (options.settingsPath.empty() || access(options.settingsPath.c_str(), F_OK) == 0)
        return true;
    std::fprintf(stderr, "scanrec: settings file '%s': %s\n",
                 ascii::Printable(options.settingsPath).c_str(), strerror(errno));
    return false;
}

// Writes the settings asked for, in order, and nothing else; the board is not touched.
int SetSettings(const ScanrecOptions& options, const char* argv0) {
    const std::string ini = SettingsFile(options, ExecutablePath(argv0));
    if (!NamedFileExists(options)) return kExitUsage;
    for (const auto& [key, value] : options.settingsToSet) {
        try {
            ChangeSetting(ini, key, value);
        } catch (const IniWriteError& e) {
            const std::string problem = SettingsFileProblem(ini);
            std::fprintf(stderr, "scanrec: settings file '%s' %s\n", ascii::Printable(ini).c_str(),
                         (problem.empty() ? "cannot be written: " + e.Reason() : problem).c_str());
            return kExitUsage;
        }
    }
    return kExitDone;
}

// The settings the next run would take, each with its file; nothing is written and the board is
// not touched.
int ShowSettings(const ScanrecOptions& options, const char* argv0) {
    const std::string exe = ExecutablePath(argv0);
    const std::string ini = SettingsFile(options, exe);
    if (!NamedFileExists(options)) return kExitUsage;
    try {
        std::fputs(EffectiveSettingsText(EffectiveSettings(ini, exe)).c_str(), stdout);
    } catch (const SettingsReadError& e) {
        std::fprintf(stderr, "scanrec: %s\n", e.what());
        return kExitUsage;
    }
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitDone;
    std::fprintf(stderr, "scanrec: the settings could not be written to standard output: %s\n",
                 strerror(errno));
    return kExitNotLogged;
}

}  // namespace

int main(int argc, char** argv) {
    const std::array<bool, 3> closed = SecureStandardDescriptors();
    const ParsedArguments parsed = ParseArguments(std::vector<std::string>(argv, argv + argc));
    const ScanrecOptions& options = parsed.options;
    // A script that asked for the summary gets one naming the cause of a refusal too: in its
    // file, or where the summary goes (standard error when the log is standard output).
    const auto refuseInJson = [&](const std::string& error) {
        const std::vector<std::string> args(argv, argv + argc);
        const std::optional<std::string> json = JsonRequested(args);
        if (!json) return;
        LinkedDevice board;
        const std::string text = UsageErrorJson(options, args, error, board.Description());
        if (json->empty()) {
            const int fd = options.outToStdout ? 2 : 1;
            if (!closed[static_cast<std::size_t>(fd)])
                std::fputs(text.c_str(), fd == 2 ? stderr : stdout);
        } else if (const std::string why = WriteFileWhole(*json, text); !why.empty()) {
            std::fprintf(stderr, "scanrec: the summary file could not be written: %s\n",
                         why.c_str());
        }
    };
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "scanrec: %s\n\n%s", parsed.error.c_str(), UsageText().c_str());
        refuseInJson(parsed.error);
        return kExitUsage;
    }
    // What was asked for is the output itself: one that could not be written is no success.
    const auto printed = [] {
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitDone;
        std::fprintf(stderr, "scanrec: standard output: %s\n", std::strerror(errno));
        return kExitUsage;
    };
    if (options.command == Command::Help) {
        std::fputs(UsageText().c_str(), stdout);
        return printed();
    }
    if (options.command == Command::Version) {
        std::printf("scanrec %s\nlibzorix.so: %s\n", SCANREC_VERSION, LoadedLibrary().c_str());
        return printed();
    }
    if (options.command == Command::ShowSettings) return ShowSettings(options, argv[0]);
    if (options.command == Command::SetSettings) return SetSettings(options, argv[0]);
    if (options.outToStdout && closed[1]) {
        const std::string error = "--out -: standard output is closed";
        std::fprintf(stderr, "scanrec: %s\n", error.c_str());
        refuseInJson(error);
        return kExitUsage;
    }

    // A reader of --out - that goes away makes the log's writes fail (counted as lost, exit 4)
    // instead of killing the process with the board still recording.
    std::signal(SIGPIPE, SIG_IGN);
    IgnoreFileSizeSignal();
    // From here on a signal stops the recording in order instead of ending the process.
    SignalPipe signals;
    if (!signals.Installed())
        std::fputs("scanrec: signals not handled (no pipe): a signal ends the run at once\n",
                   stderr);
    Console console(stderr, isatty(STDERR_FILENO) != 0);
    LinkedDevice device;
    SteadyClock clock;
    ScanrecIo io{console, options.outToStdout ? stderr : stdout, signals, {}, {}, STDOUT_FILENO};
    return RunScanrec(options, device, clock, ExecutablePath(argv[0]), io);
}
