/*
 * Turns scanrec's argument list into ScanrecOptions in one pass, then checks how the options
 * combine with the command. Each value is checked as it is read: durations, record counts and the
 * time factor are parsed strictly, and named files are checked with stat for a usable folder. Only
 * the first error message is kept, and the pass stops there. JsonRequested scans the same list on
 * its own so that a line which fails to parse can still get its summary.
 */
#include "cli/arguments.h"

#include <sys/stat.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/asciitext.h"
#include "scan/scantiming.h"
#include "startup/settingnames.h"

namespace {

// A value as a message names it: in quotes, control bytes written out.
std::string Q(const std::string& value) {
    return "'" + ascii::Printable(value) + "'";
}

bool IsDirectory(const std::string& path) {
    // stat follows symbolic links, so a link to a folder counts as a folder; a path that is
    // missing or cannot be reached gives false.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder the file would be created in must exist; the file itself may not yet.
bool FolderExists(const std::string& file) {
    // "/tmp/x.log" gives "/tmp", "/x.log" gives "/" (slash at 0), and "x.log" has no slash, so the
    // working folder is taken as existing without a check.
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos) return true;
    return IsDirectory(slash == 0 ? "/" : file.substr(0, slash));
}

// The same name, or the same existing file by another name.
bool SameFile(const std::string& a, const std::string& b) {
    // Equal names match even when the file does not exist yet; otherwise both files must exist and
    // share device and inode, so a hard or symbolic link to the log is caught.
    if (a == b) return true;
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The whole text must be the number (ptr must reach end), so "5x" and "" fail; a leading '+' is
// refused by from_chars, and a negative value fails the range check.
std::optional<int> ParseTimeFactor(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    if (value < kTimeFactorMin || value > kTimeFactorMax) return std::nullopt;
    return value;
}

}  // namespace

// Example: "500ms" matches "ms" and leaves "500", giving 0.5; "5m" matches neither "ms" nor "s"
// and gives 300; "2h" gives 7200.
std::optional<double> ParseDuration(const std::string& text) {
    struct Unit {
        const char* suffix;
        double seconds;
    };
    // "ms" before "s": the longer suffix is tried first.
    static constexpr Unit kUnits[] = {{"ms", 1e-3}, {"s", 1.0}, {"m", 60.0}, {"h", 3600.0}};
    std::string_view number = text;
    double scale = 1.0;
    for (const Unit& u : kUnits) {
        const std::string_view suffix = u.suffix;
        // The size test keeps at least one character before the suffix: "ms" alone is not stripped
        // as "ms", but as "s" it leaves "m", which the digit check then rejects.
        if (number.size() > suffix.size() && number.ends_with(suffix)) {
            number.remove_suffix(suffix.size());
            scale = u.seconds;
            break;
        }
    }
    // Digits, at most one ".", at least one digit: no sign, exponent, "inf" or "nan".
    std::size_t digits = 0, dots = 0;
    // This filter runs before from_chars so that forms from_chars would accept, such as "1e3",
    // "-1", "inf" and "nan", are refused; ".5" passes with one digit and one dot.
    for (char c : number) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++dots;
        else
            return std::nullopt;
    }
    if (digits == 0 || dots > 1) return std::nullopt;
    double value = 0.0;
    const char* end = number.data() + number.size();
    auto [ptr, ec] = std::from_chars(number.data(), end, value, std::chars_format::fixed);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    value *= scale;
    // The limit applies after scaling: "300000h" is 1.08e9 s and is refused, although the number
    // alone is small. Digit strings too long for a double already fail at from_chars.
    if (!(value <= kMaxSeconds)) return std::nullopt;
    return value;
}

// Signs are refused outright, 0 fails the lower bound, and 2^53 itself (9007199254740992) is
// allowed; anything beyond int64 makes from_chars report an error.
std::optional<int64_t> ParseRecordCount(const std::string& text) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || text[0] == '-' || text[0] == '+' || ec != std::errc() || ptr != end)
        return std::nullopt;
    if (value < 1 || value > kMaxRecords) return std::nullopt;
    return value;
}

ParsedArguments ParseArguments(const std::vector<std::string>& args) {
    ParsedArguments parsed;
    ScanrecOptions& o = parsed.options;
    std::string& error = parsed.error;
    std::vector<std::string> words;
    bool outGiven = false;
    bool showSettings = false;

    // Only the first failure is kept, so a later check cannot overwrite the message that names the
    // real problem.
    auto fail = [&error](std::string message) {
        if (error.empty()) error = std::move(message);
    };

    bool optionsEnded = false;
    // The loop stops at the first error, so nothing after a bad word is read, not even --help.
    for (std::size_t i = 1; i < args.size() && error.empty(); ++i) {
        std::string a = args[i];
        if (optionsEnded) {
            words.push_back(a);
            continue;
        }
        // "--option=value" is "--option value"; only options that take a value take one.
        std::optional<std::string> inlineValue;
        // Only words that start with "--" are split at the first '='; "-h=1" stays whole and
        // becomes an unknown option. "--=x" becomes "--" with a value, which the check after the
        // chain refuses.
        if (a.size() > 2 && a.starts_with("--")) {
            const std::size_t eq = a.find('=');
            if (eq != std::string::npos) {
                inlineValue = a.substr(eq + 1);
                a.resize(eq);
            }
        }
        bool valueTaken = false;
        // Options that take a value read the next word, whatever it looks like.
        auto value = [&](std::string& out) {
            valueTaken = true;
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                fail("option " + Q(a) + " needs a value");
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help" || a == "-h") {
            o.command = Command::Help;
            return parsed;
        } else if (a == "--version") {
            o.command = Command::Version;
            return parsed;
        } else if (a == "--show-settings") {
            showSettings = true;
        } else if (a == "--set") {
            if (!value(v)) break;
            // A word without '=' gives no key and the same message as an unknown key. The value is
            // checked by SettingValueProblem before it is queued, so --set never queues a bad
            // value.
            const std::size_t eq = v.find('=');
            const std::optional<std::string> key =
                eq == std::string::npos ? std::nullopt : SettingKey(v.substr(0, eq));
            if (!key) {
                fail("setting " + Q(v) + " is not KEY=VALUE with BaseAdress, SystemFileName or " +
                     "BootFileName");
            } else if (const std::string why = SettingValueProblem(*key, v.substr(eq + 1));
                       !why.empty()) {
                fail(*key + " " + Q(v.substr(eq + 1)) + " " + why);
            } else {
                o.settingsToSet.emplace_back(*key, v.substr(eq + 1));
            }
        } else if (a == "--strobe") {
            o.strobe = true;
        } else if (a == "--phys-mem") {
            o.physMem = true;
        } else if (a == "--json") {
            // Only the inline form takes a file: a bare --json must not swallow the command.
            o.json = true;
            // The bare form leaves jsonPath empty, which means standard output, and consumes no
            // following word.
            if (inlineValue) {
                valueTaken = true;
                v = *inlineValue;
                // Standard output by another name is standard output.
                if (v == "-" || v == "/dev/stdout" || v == "/dev/fd/1" || v == "/proc/self/fd/1")
                    o.jsonPath.clear();
                else if (v.empty())
                    fail("summary file '' is empty");
                else if (IsDirectory(v))
                    fail("summary file " + Q(v) + " is a folder");
                else if (!FolderExists(v))
                    fail("summary file " + Q(v) + ": its folder does not exist");
                else
                    o.jsonPath = v;
            }
        } else if (a == "--max-stall") {
            if (!value(v)) break;
            o.maxStall = ParseDuration(v);
            if (!o.maxStall) fail("stall limit " + Q(v) + " is not a duration from 0 to 1e9 s");
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--time-factor") {
            if (!value(v)) break;
            o.timeFactor = ParseTimeFactor(v);
            if (!o.timeFactor)
                fail("time factor " + Q(v) + " is not a whole number from " +
                     std::to_string(kTimeFactorMin) + " to " + std::to_string(kTimeFactorMax));
        } else if (a == "--settings") {
            if (!value(v)) break;
            if (v.empty())
                fail("settings file '' is empty");
            else if (IsDirectory(v))
                fail("settings file " + Q(v) + " is a folder");
            else if (!FolderExists(v))
                fail("settings file " + Q(v) + ": its folder does not exist");
            o.settingsPath = v;
        } else if (a == "--out") {
            if (!value(v)) break;
            outGiven = true;
            // Resetting first lets "--out - --out FILE" end with a file, and "--out FILE --out -"
            // end on standard output.
            o.outToStdout = false;  // the last --out wins
            // Standard output by another name is standard output, written as it is.
            if (v == "/dev/stdout" || v == "/dev/fd/1" || v == "/proc/self/fd/1") v = "-";
            if (v == "-") {
                o.outToStdout = true;
                o.outPath = v;
            } else if (v.empty()) {
                fail("log file '' is empty");
            } else if (IsDirectory(v)) {
                fail("log file " + Q(v) + " is a folder");
            } else if (!FolderExists(v)) {
                fail("log file " + Q(v) + ": its folder does not exist");
            } else {
                o.outPath = v;
            }
        } else if (a == "--timeout") {
            if (!value(v)) break;
            o.timeout = ParseDuration(v);
            if (!o.timeout) fail("timeout " + Q(v) + " is not a duration from 0 to 1e9 s");
        } else if (a == "--records") {
            if (!value(v)) break;
            o.records = ParseRecordCount(v);
            if (!o.records) fail("record count " + Q(v) + " is not a whole number from 1 to 2^53");
        } else if (a.size() > 1 && a[0] == '-' && !((a[1] >= '0' && a[1] <= '9') || a[1] == '.')) {
            fail("unknown option " + Q(a));
        } else {
            words.push_back(a);
        }
        // args[i] is still the original word because an inline value never advances i, so the
        // message shows e.g. '--quiet=yes' in full.
        if (inlineValue && !valueTaken && error.empty())
            fail("option " + Q(a) + " takes no value (" + Q(args[i]) + ")");
    }
    if (!error.empty()) return parsed;

    // The command is set before the checks, so even a failed settings line reports the settings
    // command. Only --records, --timeout and leftover words are refused here; flags such as
    // --strobe are accepted and ignored.
    if (showSettings || !o.settingsToSet.empty()) {
        const char* option = showSettings ? "--show-settings" : "--set";
        o.command = showSettings ? Command::ShowSettings : Command::SetSettings;
        if (showSettings && !o.settingsToSet.empty())
            fail("--set and --show-settings: one at a time");
        else if (o.records || o.timeout)
            fail(std::string(o.records ? "--records" : "--timeout") + " is for a recording, not " +
                 option);
        else if (!words.empty())
            fail(std::string(option) + " takes no command (" + Q(words[0]) + ")");
        return parsed;
    }
    if (words.empty()) {
        fail("no command given");
        return parsed;
    }
    const std::string& cmd = words[0];
    std::size_t expected = 1;
    // For endless, a second word is its DURATION, and expected grows to 2 so that the word is not
    // reported as unexpected.
    if (cmd == "endless") {
        o.command = Command::Endless;
        if (words.size() >= 2) {
            expected = 2;
            o.seconds = ParseDuration(words[1]);
            if (!o.seconds) {
                fail("DURATION " + Q(words[1]) + " is not a duration from 0 to 1e9 s");
                return parsed;
            }
        }
    } else if (cmd == "single") {
        o.command = Command::Single;
    } else if (cmd == "clear-users") {
        o.command = Command::ClearUsers;
    } else {
        fail("unknown command " + Q(cmd));
        return parsed;
    }
    // The checks run in this order and only the first that fails is reported. For example, "single
    // extra --records 5" reports the unexpected 'extra', not --records.
    if (words.size() > expected)
        fail("unexpected argument " + Q(words[expected]));
    else if (o.timeout && o.command != Command::Single)
        fail("--timeout is for single only");
    else if (o.records && o.command != Command::Endless)
        fail("--records is for endless only");
    else if (o.maxStall && o.command != Command::Endless)
        fail("--max-stall is for endless only");
    else if (!o.jsonPath.empty() && !o.outToStdout && SameFile(o.jsonPath, o.outPath))
        fail("summary file " + Q(o.jsonPath) + " is the log file");
    else if (o.command == Command::ClearUsers && (o.strobe || o.physMem || outGiven))
        fail(std::string(o.strobe    ? "--strobe"
                         : o.physMem ? "--phys-mem"
                                     : "--out") +
             " is for endless and single only");
    else if (o.outToStdout && o.json && o.jsonPath.empty())
        fail("--json and --out - both need standard output (--json=FILE writes a file)");
    return parsed;
}

// Each word is looked at on its own, without parsing, so it works on lines ParseArguments rejects.
// The last --json wins, and the standard-output aliases give "". The "--" test stops the scan
// where options end.
std::optional<std::string> JsonRequested(const std::vector<std::string>& args) {
    std::optional<std::string> wanted;
    for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
        if (args[i] == "--json") wanted = "";
        if (args[i].starts_with("--json=")) {
            const std::string path = args[i].substr(7);
            const bool out = path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" ||
                             path == "/proc/self/fd/1";
            wanted = out ? "" : path;
        }
    }
    return wanted;
}

std::string UsageText() {
    return "usage: scanrec [options] endless [DURATION] | single | clear-users\n"
           "\n"
           "  endless [DURATION] record endlessly, then stop as Scan Stop does: for DURATION\n"
           "                     (500ms, 90s, 5m, 2h; a bare number is seconds), --records N,\n"
           "                     whichever comes first, or until a signal\n"
           "  single             one single shot (Scan Start without EndlessScan)\n"
           "  clear-users        the ClearUser button\n"
           "\n"
           "options (also as --option=value; -- ends the options):\n"
           "  --records N        endless only: stop once N records were recorded\n"
           "  --strobe           tick \"Wait for Strobe\"\n"
           "  --phys-mem         tick \"use Phys. Mem.\"\n"
           "  --time-factor N    write the time factor first, as the slider does (1 to 100)\n"
           "  --settings FILE    an existing settings file instead of the bench's\n"
           "                     (installed: /etc/scanbench/scanbench.INI; in a build:\n"
           "                     scanbench.INI beside scanrec); a file of the same name in\n"
           "                     ~/.config/scanbench/ overrides it key by key\n"
           "  --show-settings    the settings in effect and the file each came from\n"
           "  --set KEY=VALUE    write a setting into the settings file (the bench's, or\n"
           "                     --settings FILE), keeping its other lines; repeatable\n"
           "  --out FILE         the log file instead of Data.Txt in the working directory;\n"
           "                     \"-\" = standard output as it is (the summary then goes to\n"
           "                     standard error)\n"
           "  --timeout DURATION single only: end the wait after DURATION, as Escape does\n"
           "  --max-stall DURATION endless only: no record for longer than DURATION while\n"
           "                     recording fails the run (exit 4); a stall of a second or\n"
           "                     more is always said\n"
           "  --json[=FILE]      the closing summary as one JSON object on standard output,\n"
           "                     or in FILE (written whole, then renamed into place), on\n"
           "                     every exit, usage errors included; its keys and their\n"
           "                     schema are in scanrec(1)\n"
           "  --quiet            no progress\n"
           "  --help, --version\n"
           "\n"
           "What the scan reports goes to standard error; the summary to standard output.\n"
           "SIGINT, SIGTERM, SIGHUP and every other signal that would end the process\n"
           "(SIGQUIT, SIGUSR1, SIGALRM, ...) stop the recording as Scan Stop does.\n"
           "\n"
           "board description: a file libzorix.board beside the board library says which\n"
           "status bits mean a spool overflow or records waiting, whether a pull's lead word\n"
           "counts the records left, and which log column counts records. Without one,\n"
           "scanrec says once what it cannot see (dropped records in the board, gaps and\n"
           "repeats, records left behind) and the summary calls them \"unknown\".\n"
           "\n"
           "exit codes:\n"
           "  0      done: every record the board delivered was logged\n"
           "  1      the board could not be connected\n"
           "  2      usage error, or a file that cannot be used (a missing or unreadable\n"
           "         settings file, one that must be completed and cannot be written, a\n"
           "         FIFO nobody reads, a log another recorder writes):\n"
           "         nothing was done on the board\n"
           "  3      the scan failed: a refused configuration, run command or stop, a failed\n"
           "         read (\"Fehler beim Scan\"), a failed read of the stop's drain,\n"
           "         \"Error at Using the Scanner!\"\n"
           "  4      the recording ran, but records were lost: not logged (disk full, log not\n"
           "         writable), a refused pull, bytes dropped or cut short, dropped by the\n"
           "         board, missing or repeated in its record counter, left in it; a stall\n"
           "         beyond --max-stall; or the summary could not be written\n"
           "  128+N  ended by signal N before the recording started: nothing was written\n";
}
