/*
 * Turns a scan outcome into one test event string of the form "out:<name>" or
 * "out:<name>:<figures>". The name comes from a table indexed by the variant's alternative index,
 * so the table must list names in the order of the alternatives. Figures chooses at compile time
 * which fields of each alternative to write, as comma-separated key=value pairs; an alternative
 * with no chosen fields gives an empty string, and the event then ends after the name.
 */
#include "tests/support/outcomeevent.h"

#include <array>
#include <sstream>
#include <string_view>
#include <type_traits>

namespace {

// In the variant's order.
constexpr std::array<std::string_view, 36> kNames = {"BootStarted",
                                                     "BootFailed",
                                                     "InitFailed",
                                                     "ResourceCheckFailed",
                                                     "WentOnline",
                                                     "LogLocked",
                                                     "ScanStarting",
                                                     "BoardDescribed",
                                                     "ConfigRefused",
                                                     "StartStatusRead",
                                                     "RecordSizeRead",
                                                     "RecorderRunning",
                                                     "RunRefused",
                                                     "RecorderArmed",
                                                     "PhysMemProbed",
                                                     "LogOpened",
                                                     "EndlessRecording",
                                                     "StatusPolled",
                                                     "Pulled",
                                                     "PullDropped",
                                                     "PullRefused",
                                                     "PullFailed",
                                                     "DrainFailed",
                                                     "StopStarting",
                                                     "StopRefused",
                                                     "ScanStopped",
                                                     "ShotBegins",
                                                     "ShotWaitStarting",
                                                     "ShotCountPolled",
                                                     "ShotStatusPolled",
                                                     "ShotWaitCancelled",
                                                     "ShotCounted",
                                                     "ShotCountRefused",
                                                     "ShotRead",
                                                     "ShotEnded",
                                                     "RecorderDisarmed"};
// Adding an alternative without a name fails the build here, but only the counts are compared: a
// name in the wrong place is not caught.
static_assert(kNames.size() == std::variant_size_v<ScanOutcome>, "a name for every outcome");

// std::visit calls the lambda instantiated for the held type; decay_t strips the const reference
// so is_same compares against the plain alternative types.
std::string Figures(const ScanOutcome& outcome) {
    std::ostringstream s;
    std::visit(
        [&s](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            // Both status outcomes share one format, so StartStatusRead and StatusPolled with
            // status 5 both give "status=5" and differ only by name.
            if constexpr (std::is_same_v<T, StartStatusRead> || std::is_same_v<T, StatusPolled>)
                s << "status=" << o.status;
            else if constexpr (std::is_same_v<T, RecordSizeRead>)
                s << "size=" << o.recordSize;
            else if constexpr (std::is_same_v<T, PhysMemProbed>)
                s << "available=" << o.available;
            else if constexpr (std::is_same_v<T, Pulled>)
                s << "records=" << o.records << ",scanned=" << o.recordsScanned
                  << ",drain=" << o.drain;
            else if constexpr (std::is_same_v<T, ScanStopped>)
                s << "scanned=" << o.recordsScanned << ",A1=" << o.last.a1 << ",A2=" << o.last.a2
                  << ",A3=" << o.last.a3;
            else if constexpr (std::is_same_v<T, PullFailed> || std::is_same_v<T, DrainFailed> ||
                               std::is_same_v<T, BootFailed> || std::is_same_v<T, InitFailed>)
                s << "code=" << o.code;
            else if constexpr (std::is_same_v<T, StopRefused> ||
                               std::is_same_v<T, RecorderDisarmed>)
                s << "result=" << o.result;
            else if constexpr (std::is_same_v<T, ShotCountPolled> || std::is_same_v<T, ShotCounted>)
                s << "count=" << o.count;
            else if constexpr (std::is_same_v<T, ShotStatusPolled>)
                s << "status=" << o.status << ",loops=" << o.loops;
            else if constexpr (std::is_same_v<T, ShotRead>)
                s << "bytes=" << o.bytes << ",counts=" << o.counts;
            else if constexpr (std::is_same_v<T, ShotEnded>)
                s << "bytes=" << o.bytes << ",records=" << (o.records ? *o.records : -1);
        },
        outcome);
    return s.str();
}

}  // namespace

std::string OutcomeEvent(const ScanOutcome& outcome) {
    // index() selects the name, so a StatusPolled holding status 5 becomes
    // "out:StatusPolled:status=5".
    std::string event = "out:" + std::string(kNames[outcome.index()]);
    const std::string figures = Figures(outcome);
    // The separator is added only with figures, so a WentOnline outcome is just "out:WentOnline".
    if (!figures.empty()) event += ":" + figures;
    return event;
}
