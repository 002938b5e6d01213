// Derived lanes from any text (the input split at NUL bytes into definitions; the first byte picks
// a period or none): compiling never ends the program, a refusal names the definition as written
// and a column inside it (or just past its end), and lanes that compile evaluate over records in
// two batches as in one, NaN included.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/derivedeval.h"
#include "analysis/derivedlanes.h"

namespace {

// Prints what failed and the offending text to stderr, then aborts so the fuzzer keeps the input
// as a crash.
[[noreturn]] void Fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

// Each test record has three input columns, one per name group passed to Compile.
constexpr int kInputs = 3;
constexpr int kRecords = 9;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Byte 0 modulo 3 picks the period: 0 gives 0, 1 gives 5e-5, 2 gives 1.0; byte 7, for example,
    // gives 5e-5.
    const double period = data[0] % 3 == 0 ? 0 : data[0] % 3 == 1 ? 5e-5 : 1.0;
    std::vector<DerivedLaneDefinition> definitions;
    std::string text;
    // Runs to i == size so the last definition, which has no NUL after it, is parsed too; empty
    // texts between adjacent NULs are parsed as well.
    for (size_t i = 1; i <= size; ++i) {
        if (i < size && data[i] != 0) {
            text += static_cast<char>(data[i]);
            continue;
        }
        std::string why;
        if (auto d = ParseDerivedLane(text, why)) {
            // A parsed definition must keep its text as written, and expression must be that
            // text's tail from expressionAt.
            if (d->text != text ||
                text.substr(static_cast<std::size_t>(d->expressionAt)) != d->expression)
                Fault("the definition's parts", text);
            definitions.push_back(*d);
        } else if (why.empty()) {
            Fault("refused without a reason", text);
        }
        text.clear();
    }
    const std::vector<std::vector<std::string>> names = {{"c1"}, {"c2", "Position"}, {"c3"}};
    DerivedLanes lanes;
    std::string why;
    if (!lanes.Compile(names, definitions, period, why)) {
        if (why.empty() || why[0] != '"') Fault("a refusal that names no definition", why);
        bool named = false;
        for (const DerivedLaneDefinition& d : definitions) {
            const std::string head = "\"" + d.text + "\": ";
            if (why.compare(0, head.size(), head) != 0) continue;
            named = true;
            // Columns are 1-based and may point one past the end, so for a 5-character text 1 to 6
            // pass.
            if (why.compare(head.size(), 7, "column ") == 0) {
                const long column = std::strtol(why.c_str() + head.size() + 7, nullptr, 10);
                if (column < 1 || column > static_cast<long>(d.text.size()) + 1)
                    Fault("a column outside the definition", why);
            }
        }
        if (!named) Fault("a refusal that names no definition", why);
        if (lanes.Lanes() != 0) Fault("lanes left after a refusal", why);
        return 0;
    }
    if (lanes.Lanes() != static_cast<int>(definitions.size())) Fault("lanes lost", "");
    std::vector<double> rows(kRecords * kInputs);
    for (int i = 0; i < kRecords * kInputs; ++i)
        rows[static_cast<std::size_t>(i)] = i % 7 == 3 ? NAN : (i % 5) - 2.0;
    const int n = lanes.Lanes();
    std::vector<double> whole(static_cast<std::size_t>(kRecords * n)), split(whole.size());
    lanes.Evaluate(rows.data(), kInputs, kRecords, whole.data(), n, 0);
    // The split run follows a Restart, so the two runs agree only if Restart returns the lanes to
    // their starting state.
    lanes.Restart();
    lanes.Evaluate(rows.data(), kInputs, 4, split.data(), n, 0);
    // The second batch starts at record 4: input offset 4 * kInputs, output offset 4 * n.
    lanes.Evaluate(rows.data() + 4 * kInputs, kInputs, kRecords - 4, split.data() + 4 * n, n, 0);
    for (std::size_t i = 0; i < whole.size(); ++i)
        if (!(whole[i] == split[i] || (std::isnan(whole[i]) && std::isnan(split[i]))))
            Fault("two batches differ from one", std::to_string(i));
    return 0;
}
