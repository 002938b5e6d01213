// What a board library's description (a small text file shipped beside the library, named
// kBoardDescriptionName) says the program may rely on beyond the eight calls. The meaning of the
// status bits and of the buffer's contents is the library's: without a description the program
// relies on none of it and says what it therefore cannot see.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kBoardDescriptionName = "libzorix.board";

struct BoardDescription {
    // Status bits that mean "the spool dropped records"; empty: not declared, loss unseen.
    std::optional<int32_t> spoolOverflowBits;
    // Status bits that mean "records are waiting to be pulled"; empty: not declared.
    std::optional<int32_t> recordsWaitingBits;
    // The buffer's lead word counts the records still waiting after the pull.
    bool leadCountsWaiting = false;
    // The log column (1 to 7) whose value counts records, 0 at the run's first and one up per
    // record (wrapping after 2^31 - 1); empty: none, so gaps and repeats cannot be seen.
    std::optional<int> counterColumn;
};

// What the program found beside the library it loaded.
struct BoardDescriptionFile {
    std::string path;                             // where it was looked for
    std::optional<BoardDescription> description;  // empty: none there, or unusable
    std::string problem;  // why an existing file is not used; empty when none was found or it is
};

// `Key = value` lines, `#` comments, keys in any case; an unknown key, a key given twice or a
// bad value makes the whole text unusable (nullopt, `problem` naming the line).
std::optional<BoardDescription> ParseBoardDescription(const std::string& text,
                                                      std::string& problem);
// The description beside `libraryPath` (a library file's path).
BoardDescriptionFile ReadBoardDescriptionBeside(const std::string& libraryPath);
// What a run on this board cannot see, by key ("spoolOverflow", "counterGaps",
// "recordsWaiting"), and as one sentence for the operator (empty when nothing).
std::vector<std::string> UnseenKeys(const std::optional<BoardDescription>& d);
std::string UnseenText(const std::optional<BoardDescription>& d);
