// Derived lanes: named expressions over the logged lanes, written `NAME=EXPR` or `NAME[unit]=EXPR`
// on the command line and in the plot settings' [Math] section. Here only their text; the
// evaluation is derivedeval.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct DerivedLaneDefinition {
    std::string name;
    std::string unit;
    std::string expression;
    std::string text;      // the definition as written, for messages
    int expressionAt = 0;  // where the expression starts in `text` (0-based)
};

// A name a derived lane may take and an expression may use: a letter, then letters, digits and
// "_" (what the expression library reads as one name).
bool IsLaneIdentifier(std::string_view name);

// "NAME=EXPR" or "NAME[unit]=EXPR", blanks allowed around the name and the unit. The expression
// is checked only when the lanes are compiled. On failure `why` says what is wrong.
std::optional<DerivedLaneDefinition> ParseDerivedLane(std::string_view text, std::string& why);

// A line of the settings file's [Math] section as the settings reader hands it over.
struct MathSectionLine {
    int line = 0;
    std::string text;
};

// The section's definitions, one a line; a ";" after a blank or at the start begins a comment.
// A line that is no definition is named in `problems` ("line 12: ...: why") and left out.
std::vector<DerivedLaneDefinition> ParseMathSection(const std::vector<MathSectionLine>& lines,
                                                    std::vector<std::string>& problems);
