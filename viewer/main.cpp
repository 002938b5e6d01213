// scanview: a recorded log in the plot, drawn into a picture, summed up or exported.
//   scanview                                    asks for the file (as started from a menu)
//   scanview FILE [--follow]                    the plot window, x = line number
//   scanview FILE --png OUT.png [--size WxH]    the whole file into a picture, then exit
//   scanview FILE --png OUT.png --xy X:Y [--equal] [--range A:B]   one lane against another
//   scanview FILE --stats [--range A:B] [--json]    figures of each lane
//   scanview FILE --export OUT.csv|OUT.h5 [--range A:B]
//   scanview FILE --spectrum LANE [--window NAME] [--range A:B] [--period S] [--json]
//   scanview FILE --step LANE [--range A:B] [--period S] [--json]
//   scanview --help | --version
// Every command, the window and --follow take derived lanes: --math NAME=EXPR.
// Exit codes: see viewer/commands.h.
#include <QtGlobal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/atomicoutput.h"
#include "platform/filesizesignal.h"
#include "viewer/arguments.h"
#include "viewer/commands.h"
#include "viewer/say.h"

namespace {

bool HasScreen() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// A window also goes to a platform named outright (offscreen, vnc); asking for a file needs a
// screen someone looks at.
bool HasDisplay() {
    return HasScreen() || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
    // What was asked for is the output itself: one that could not be written is no success.
    const auto printed = [] {
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
        Say(std::string("standard output: ") + std::strerror(errno));
        return 2;
    };
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("scanview %s\n", SCANBENCH_VERSION);
        return printed();
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(scanview::kUsage, stdout);
        return printed();
    }
    // Under a file-size limit an output's write fails (and is said, and nothing is left) instead
    // of the process ending with the temporary behind it.
    IgnoreFileSizeSignal();
    std::string why;
    const std::optional<scanview::Arguments> args = scanview::Parse(argc, argv, why);
    if (!args) {
        std::fputs(scanview::kUsage, stderr);
        if (!why.empty()) Say(why);
        return 2;
    }
    // Refused before anything is opened for writing: the output would destroy the log.
    for (const std::optional<std::string>& out : {args->png, args->exportTo})
        if (out && IsSameFile(args->file, *out)) {
            Say(*out + " is the file read (" + args->file + "); choose another name");
            return 2;
        }
    if (args->stats) return RunStats(*args);
    if (args->exportTo) return RunExport(*args);
    if (args->spectrumLane >= 0) return RunSpectrum(*args);
    if (args->stepLane >= 0) return RunStep(*args);
    if (args->xLane >= 0) return RunXY(*args, argc, argv);
    if (args->png) return RunPicture(*args, argc, argv);
    if (args->file.empty() ? !HasScreen() : !HasDisplay()) {
        if (args->file.empty()) {
            std::fputs(scanview::kUsage, stderr);
            Say("no display to ask for a file on (DISPLAY and WAYLAND_DISPLAY are unset)");
        } else {
            Say("no display for the window (DISPLAY and WAYLAND_DISPLAY are unset); "
                "--png OUT.png draws the log into a picture");
        }
        return 2;
    }
    if (args->file.empty()) return AskAndShow(argc, argv);
    return args->follow ? RunFollow(*args, argc, argv) : RunWindow(*args, argc, argv);
}
