#include "cli/arguments.h"

#include <sys/stat.h>

#include <charconv>
#include <cstring>
#include <limits>

#include "app/formlayout.h"

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder the file would be created in must exist; the file itself may not yet.
bool FolderExists(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos) return true;
    return IsDirectory(slash == 0 ? "/" : file.substr(0, slash));
}

std::optional<int> ParseTimeFactor(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    if (value < kTimeFactorMin || value > kTimeFactorMax) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> ParseSeconds(const std::string& text) {
    // Digits, at most one ".", at least one digit: no sign, exponent, "inf" or "nan".
    std::size_t digits = 0, dots = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++dots;
        else
            return std::nullopt;
    }
    if (digits == 0 || dots > 1) return std::nullopt;
    double value = 0.0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (ec != std::errc() || ptr != end || !(value <= kMaxSeconds)) return std::nullopt;
    return value;
}

ParsedArguments ParseArguments(const std::vector<std::string>& args) {
    ParsedArguments parsed;
    ScanrecOptions& o = parsed.options;
    std::string& error = parsed.error;
    std::vector<std::string> words;
    bool outGiven = false;

    auto fail = [&error](std::string message) {
        if (error.empty()) error = std::move(message);
    };

    for (std::size_t i = 1; i < args.size() && error.empty(); ++i) {
        const std::string& a = args[i];
        // Options that take a value read the next word, whatever it looks like.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                fail("option " + a + " needs a value");
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.command = Command::Help;
            return parsed;
        } else if (a == "--version") {
            o.command = Command::Version;
            return parsed;
        } else if (a == "--strobe") {
            o.strobe = true;
        } else if (a == "--phys-mem") {
            o.physMem = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--time-factor") {
            if (!value(v)) break;
            o.timeFactor = ParseTimeFactor(v);
            if (!o.timeFactor)
                fail("time factor '" + v + "' is not a whole number from " +
                     std::to_string(kTimeFactorMin) + " to " + std::to_string(kTimeFactorMax));
        } else if (a == "--settings") {
            if (!value(v)) break;
            if (v.empty())
                fail("settings file '' is empty");
            else if (IsDirectory(v))
                fail("settings file '" + v + "' is a folder");
            else if (!FolderExists(v))
                fail("settings file '" + v + "': its folder does not exist");
            o.settingsPath = v;
        } else if (a == "--out") {
            if (!value(v)) break;
            outGiven = true;
            if (v == "-") {
                o.outToStdout = true;
                o.outPath = "/dev/stdout";
            } else if (v.empty()) {
                fail("log file '' is empty");
            } else if (IsDirectory(v)) {
                fail("log file '" + v + "' is a folder");
            } else if (!FolderExists(v)) {
                fail("log file '" + v + "': its folder does not exist");
            } else {
                o.outPath = v;
            }
        } else if (a == "--timeout") {
            if (!value(v)) break;
            o.timeout = ParseSeconds(v);
            if (!o.timeout) fail("timeout '" + v + "' is not a number of seconds from 0 to 1e9");
        } else if (a.size() > 1 && a[0] == '-' && !((a[1] >= '0' && a[1] <= '9') || a[1] == '.')) {
            fail("unknown option '" + a + "'");
        } else {
            words.push_back(a);
        }
    }
    if (!error.empty()) return parsed;

    if (words.empty()) {
        fail("no command given");
        return parsed;
    }
    const std::string& cmd = words[0];
    std::size_t expected = 1;
    if (cmd == "endless") {
        o.command = Command::Endless;
        expected = 2;
        if (words.size() < 2) {
            fail("endless needs SECONDS");
            return parsed;
        }
        auto s = ParseSeconds(words[1]);
        if (!s) {
            fail("SECONDS '" + words[1] + "' is not a number of seconds from 0 to 1e9");
            return parsed;
        }
        o.seconds = *s;
    } else if (cmd == "single") {
        o.command = Command::Single;
    } else if (cmd == "clear-users") {
        o.command = Command::ClearUsers;
    } else {
        fail("unknown command '" + cmd + "'");
        return parsed;
    }
    if (words.size() > expected)
        fail("unexpected argument '" + words[expected] + "'");
    else if (o.timeout && o.command != Command::Single)
        fail("--timeout is for single only");
    else if (o.command == Command::ClearUsers && (o.strobe || o.physMem || outGiven))
        fail(std::string(o.strobe    ? "--strobe"
                         : o.physMem ? "--phys-mem"
                                     : "--out") +
             " is for endless and single only");
    else if (o.outToStdout && o.json)
        fail("--json and --out - both need standard output");
    return parsed;
}

std::string UsageText() {
    return "usage: scanrec [options] endless SECONDS | single | clear-users\n"
           "\n"
           "  endless SECONDS    record endlessly for SECONDS (a decimal number), then stop as\n"
           "                     Scan Stop does\n"
           "  single             one single shot (Scan Start without EndlessScan)\n"
           "  clear-users        the ClearUser button\n"
           "\n"
           "options:\n"
           "  --strobe           tick \"Wait for Strobe\"\n"
           "  --phys-mem         tick \"use Phys. Mem.\"\n"
           "  --time-factor N    write the time factor first, as the slider does (1 to 100)\n"
           "  --settings FILE    another settings file (default: scanbench.INI beside scanrec)\n"
           "  --out FILE         the log file instead of Data.Txt in the working directory;\n"
           "                     \"-\" = standard output (the summary then goes to standard "
           "error)\n"
           "  --timeout SECONDS  single only: end the wait after SECONDS, as Escape does\n"
           "  --json             the closing summary as one JSON object on standard output\n"
           "  --quiet            no progress\n"
           "  --help, --version\n"
           "\n"
           "Texts the window would show go to standard error; the summary to standard output.\n"
           "SIGINT, SIGTERM and SIGHUP stop the recording as Scan Stop does (exit 0).\n"
           "\n"
           "exit codes:\n"
           "  0  done\n"
           "  1  the board could not be connected (the title is on standard error)\n"
           "  2  usage error: nothing was done on the board\n"
           "  3  the scan failed (a rejected start or stop, \"Fehler beim Scan\", a failed read)\n"
           "  4  the recording ran but records were not logged (disk full, log not writable)\n";
}
