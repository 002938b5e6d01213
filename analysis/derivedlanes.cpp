/*
 * Parses derived-lane definitions written as NAME=EXPR or NAME[unit]=EXPR. For a math section,
 * each line loses any comment, which starts at a ';' at the line's start or after a blank. The
 * line is then trimmed, and each non-empty line is split at its first '=' into a name, an optional
 * unit and the expression. A line that fails to parse adds a problem naming its line number, and
 * parsing goes on with the next line.
 */
#include "analysis/derivedlanes.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

bool IsLaneIdentifier(std::string_view name) {
    // The first character must be a letter; '_' and digits may only follow it.
    if (name.empty() || !IsLetter(name.front())) return false;
    for (char c : name)
        if (!IsLetter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    return true;
}

std::optional<DerivedLaneDefinition> ParseDerivedLane(std::string_view text, std::string& why) {
    // Only the first '=' splits, so an expression may hold '==' of its own.
    const std::size_t eq = text.find('=');
    if (eq == text.npos) {
        why = "no \"=\": a derived lane is NAME=EXPR or NAME[unit]=EXPR";
        return std::nullopt;
    }
    std::string_view left = Trim(text.substr(0, eq));
    DerivedLaneDefinition d;
    if (!left.empty() && left.back() == ']') {
        const std::size_t open = left.find('[');
        if (open == left.npos) {
            why = "a \"]\" without its \"[\" before the \"=\"";
            return std::nullopt;
        }
        // The unit lies between the first '[' and the closing ']': "speed [ m/s ]" gives "m/s".
        d.unit = std::string(Trim(left.substr(open + 1, left.size() - open - 2)));
        if (d.unit.find_first_of("[]") != std::string::npos) {
            why = "a unit holds no \"[\" or \"]\"";
            return std::nullopt;
        }
        left = Trim(left.substr(0, open));
    }
    if (!IsLaneIdentifier(left)) {
        why = "\"" + std::string(left) + "\" is no name: a letter, then letters, digits or \"_\"";
        return std::nullopt;
    }
    d.name = std::string(left);
    d.text = std::string(text);
    // The expression's offset in text, which stays untrimmed, so a position found within the
    // expression maps back to text as expressionAt plus that position.
    d.expressionAt = static_cast<int>(eq + 1);
    d.expression = std::string(text.substr(eq + 1));
    if (Trim(d.expression).empty()) {
        why = "no expression after the \"=\"";
        return std::nullopt;
    }
    return d;
}

std::vector<DerivedLaneDefinition> ParseMathSection(const std::vector<MathSectionLine>& lines,
                                                    std::vector<std::string>& problems) {
    std::vector<DerivedLaneDefinition> out;
    for (const MathSectionLine& l : lines) {
        std::string_view t = l.text;
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i] == ';' && (i == 0 || IsBlank(t[i - 1]))) {
                t = t.substr(0, i);
                break;
            }
        t = Trim(t);
        if (t.empty()) continue;
        std::string why;
        // A failed line is reported and skipped; the lines after it still become definitions.
        if (auto d = ParseDerivedLane(t, why))
            out.push_back(std::move(*d));
        else
            problems.push_back("line " + std::to_string(l.line) + ": " + std::string(t) + ": " +
                               why);
    }
    return out;
}
