#include "analysis/derivedeval.h"

#include <muParser.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

namespace {

// Records per bulk call: the columns stay in the cache, and muparser takes an int count.
constexpr int kChunk = 4096;
// Stateful calls inside one another: beyond any use, and the scan's recursion stays shallow.
constexpr int kMaxNesting = 64;

enum class Carry { None, Difference, Sum, Lowpass };

bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A fault in a definition: where (0-based in the expression) and what.
struct Fault {
    int at = -1;
    std::string what;
};

// muparser's message without its own " at position N" (positions are ours: the whole text's).
std::string Message(const mu::Parser::exception_type& e) {
    std::string m = e.GetMsg();
    if (const std::size_t p = m.find(" at position "); p != std::string::npos) m.resize(p);
    while (!m.empty() && (m.back() == '.' || m.back() == ' ')) m.pop_back();
    if (e.GetCode() == mu::ecUNASSIGNABLE_TOKEN && !e.GetToken().empty() &&
        IsNameStart(e.GetToken()[0]))
        m = "unknown name \"" + e.GetToken() +
            "\" (a lane is c1 to c7, a lane's name, or a derived lane defined before this one)";
    return m;
}

// The first comma outside any parentheses of text[begin, end), or npos.
std::size_t TopLevelComma(const std::string& text, std::size_t begin, std::size_t end) {
    int depth = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')') --depth;
        if (text[i] == ',' && depth == 0) return i;
    }
    return std::string::npos;
}

}  // namespace

// One bulk evaluation into a column, then, for a stateful call, its state run over the column.
struct DerivedLanes::Stage {
    mu::Parser parser;
    std::vector<double> column = std::vector<double>(kChunk);
    int at = 0;  // where its text starts in the expression
    Carry carry = Carry::None;
    double scale = 1;  // the period (ddt divides by it, integ multiplies), or lowpass's factor
    bool started = false;
    double last = 0;  // the previous argument (ddt), the sum (integ), the output (lowpass)

    void Restart() {
        started = false;
        last = 0;
    }

    void Run(int n) {
        parser.Eval(column.data(), n);
        double* v = column.data();
        switch (carry) {
            case Carry::None:
                break;
            case Carry::Difference:
                for (int i = 0; i < n; ++i) {
                    const double x = v[i];
                    v[i] = started ? (x - last) / scale : std::numeric_limits<double>::quiet_NaN();
                    last = x;
                    started = true;
                }
                break;
            case Carry::Sum:
                // The sum is kept unscaled so that it equals a cumulative sum times the period.
                for (int i = 0; i < n; ++i) {
                    if (std::isnan(v[i])) continue;  // a gap, not the end of the sum
                    last += v[i];
                    v[i] = last * scale;
                }
                break;
            case Carry::Lowpass:
                for (int i = 0; i < n; ++i) {
                    if (std::isnan(v[i])) continue;  // a gap: the filter holds its output
                    last = started ? last + scale * (v[i] - last) : v[i];
                    started = true;
                    v[i] = last;
                }
                break;
        }
    }
};

DerivedLanes::DerivedLanes() = default;
DerivedLanes::~DerivedLanes() = default;

namespace {

struct Call {
    Carry carry;
    std::size_t begin, open, close;  // the name's start, its "(" and its ")"
};

const char* CarryName(Carry c) {
    return c == Carry::Difference ? "ddt" : c == Carry::Sum ? "integ" : "lowpass";
}

}  // namespace

bool DerivedLanes::Compile(const std::vector<std::vector<std::string>>& inputNames,
                           const std::vector<DerivedLaneDefinition>& lanes, double period,
                           std::string& why) {
    inputs_ = 0;
    definitions_.clear();
    inputColumns_.clear();
    usedInputs_.clear();
    stages_.clear();
    laneStage_.clear();

    std::vector<std::unique_ptr<Stage>> stages;
    std::vector<int> laneStage;
    std::vector<std::vector<double>> inputColumns(inputNames.size(), std::vector<double>(kChunk));
    std::set<int> used;
    std::set<std::string> taken;
    for (const auto& names : inputNames) taken.insert(names.begin(), names.end());
    const mu::Parser plain;
    std::set<std::string> functions;
    for (const auto& f : plain.GetFunDef()) functions.insert(f.first);
    for (const char* f : {"ddt", "integ", "lowpass"}) functions.insert(f);

    for (std::size_t k = 0; k < lanes.size(); ++k) {
        const DerivedLaneDefinition& d = lanes[k];
        const std::string& e = d.expression;
        const auto fail = [&](const Fault& f) {
            why = "\"" + d.text + "\": ";
            if (f.at >= 0) why += "column " + std::to_string(d.expressionAt + f.at + 1) + ": ";
            why += f.what;
            return false;
        };
        if (taken.count(d.name))
            return fail({-1, "the name \"" + d.name + "\" is taken by a lane"});
        if (functions.count(d.name))
            return fail({-1, "the name \"" + d.name + "\" is a function's"});
        if (d.name.size() > static_cast<std::size_t>(mu::MaxLenIdentifier))
            return fail({-1, "a name takes at most " + std::to_string(mu::MaxLenIdentifier) +
                                 " characters"});

        if (e.size() > static_cast<std::size_t>(mu::MaxLenExpression))
            return fail(
                {-1, "longer than " + std::to_string(mu::MaxLenExpression) + " characters"});

        // The stateful calls, innermost first; each becomes a short name padded with blanks to
        // the length of its text, so that muparser's positions in the rewritten text are
        // positions in the written one.
        std::string rewritten = e;
        std::vector<Call> calls;
        Fault fault;
        int nesting = 0;
        const auto scan = [&](auto& self, std::size_t begin, std::size_t end) -> bool {
            for (std::size_t i = begin; i < end;) {
                if (IsDigit(e[i]) || e[i] == '.') {
                    while (i < end && (IsDigit(e[i]) || e[i] == '.')) ++i;
                    if (i < end && (e[i] == 'e' || e[i] == 'E')) {
                        ++i;
                        if (i < end && (e[i] == '+' || e[i] == '-')) ++i;
                        while (i < end && IsDigit(e[i])) ++i;
                    }
                    continue;
                }
                if (!IsNameStart(e[i])) {
                    ++i;
                    continue;
                }
                const std::size_t start = i;
                while (i < end && IsNameChar(e[i])) ++i;
                const std::string name = e.substr(start, i - start);
                Carry carry = Carry::None;
                if (name == "ddt") carry = Carry::Difference;
                if (name == "integ") carry = Carry::Sum;
                if (name == "lowpass") carry = Carry::Lowpass;
                if (carry == Carry::None) continue;
                std::size_t open = i;
                while (open < end && (e[open] == ' ' || e[open] == '\t')) ++open;
                if (open == end || e[open] != '(') {
                    fault = {static_cast<int>(start),
                             std::string(CarryName(carry)) + " takes its argument in parentheses"};
                    return false;
                }
                int depth = 0;
                std::size_t close = open;
                for (; close < end; ++close) {
                    if (e[close] == '(') ++depth;
                    if (e[close] == ')' && --depth == 0) break;
                }
                if (close == end) {
                    fault = {static_cast<int>(open),
                             std::string(CarryName(carry)) + "'s \"(\" is never closed"};
                    return false;
                }
                if (++nesting > kMaxNesting) {
                    fault = {static_cast<int>(start),
                             "more than " + std::to_string(kMaxNesting) +
                                 " ddt, integ and lowpass inside one another"};
                    return false;
                }
                if (!self(self, open + 1, close)) return false;
                --nesting;
                calls.push_back({carry, start, open, close});
                i = close + 1;
            }
            return true;
        };
        if (!scan(scan, 0, e.size())) return fail(fault);

        // Every name a stage may read: the inputs, the lanes before, the calls' columns so far.
        const std::size_t firstCall = stages.size();
        std::vector<std::string> callNames;
        const auto compile = [&](Stage& s, std::size_t begin, std::size_t end) -> bool {
            s.at = static_cast<int>(begin);
            if (const std::size_t comma = TopLevelComma(rewritten, begin, end);
                comma != std::string::npos) {
                fault = {static_cast<int>(comma), "a list where one value is wanted"};
                return false;
            }
            mu::Parser& p = s.parser;
            const std::string text = rewritten.substr(begin, end - begin);
            try {
                for (std::size_t i = 0; i < inputNames.size(); ++i)
                    for (const std::string& n : inputNames[i])
                        p.DefineVar(n, inputColumns[i].data());
                for (std::size_t j = 0; j < k; ++j)
                    p.DefineVar(lanes[j].name,
                                stages[static_cast<std::size_t>(laneStage[j])]->column.data());
                for (std::size_t c = 0; c < callNames.size(); ++c)
                    p.DefineVar(callNames[c], stages[firstCall + c]->column.data());
                p.SetExpr(text);
                p.Eval();  // parses, and names an unknown name (GetUsedVar takes any)
                for (const auto& v : p.GetUsedVar())
                    for (std::size_t i = 0; i < inputNames.size(); ++i)
                        if (v.second == inputColumns[i].data()) used.insert(static_cast<int>(i));
            } catch (const mu::Parser::exception_type& x) {
                fault = {static_cast<int>(begin) +
                             std::clamp(x.GetPos(), 0, static_cast<int>(text.size())),
                         Message(x)};
                return false;
            }
            return true;
        };

        // The calls' stages, innermost first: their argument (inner calls already read as
        // columns), then their state.
        for (const Call& call : calls) {
            auto s = std::make_unique<Stage>();
            s->carry = call.carry;
            std::size_t argEnd = call.close;
            if (call.carry == Carry::Lowpass) {
                const std::size_t comma = TopLevelComma(rewritten, call.open + 1, call.close);
                if (comma == std::string::npos)
                    return fail({static_cast<int>(call.close),
                                 "lowpass takes two arguments: the lane and a cut-off in Hz"});
                // A third would be read as a list, whose last value muparser gives.
                if (const std::size_t more = TopLevelComma(rewritten, comma + 1, call.close);
                    more != std::string::npos)
                    return fail({static_cast<int>(more),
                                 "lowpass takes two arguments: the lane and a cut-off in Hz"});
                if (period <= 0)
                    return fail({static_cast<int>(call.begin),
                                 "lowpass needs the period (seconds per record)"});
                const std::string cutText = rewritten.substr(comma + 1, call.close - comma - 1);
                double hz = 0;
                try {
                    mu::Parser cut;
                    cut.SetExpr(cutText);
                    hz = cut.Eval();
                } catch (const mu::Parser::exception_type&) {
                    hz = std::numeric_limits<double>::quiet_NaN();
                }
                if (!(hz > 0) || !std::isfinite(hz))
                    return fail({static_cast<int>(comma + 1),
                                 "lowpass's cut-off is a constant number of Hz above 0"});
                s->scale = -std::expm1(-2 * std::numbers::pi * hz * period);
                argEnd = comma;
            } else {
                s->scale = period > 0 ? period : 1;
            }
            if (rewritten.find_first_not_of(" \t", call.open + 1) >= argEnd)
                return fail({static_cast<int>(call.open),
                             std::string(CarryName(call.carry)) + " needs an argument"});
            if (!compile(*s, call.open + 1, argEnd)) return fail(fault);
            // The call's text becomes the name of its column, padded to the text's length.
            // Within the lane: a call takes at least 6 characters of at most 20,000.
            const std::string name = "_s" + std::to_string(callNames.size());
            std::string padded = name;
            padded.resize(call.close + 1 - call.begin, ' ');
            rewritten.replace(call.begin, padded.size(), padded);
            callNames.push_back(name);
            stages.push_back(std::move(s));
        }
        auto outer = std::make_unique<Stage>();
        if (!compile(*outer, 0, rewritten.size())) return fail(fault);
        laneStage.push_back(static_cast<int>(stages.size()));
        stages.push_back(std::move(outer));
        taken.insert(d.name);
    }
    inputs_ = static_cast<int>(inputNames.size());
    period_ = period;
    definitions_ = lanes;
    inputColumns_ = std::move(inputColumns);
    usedInputs_.assign(used.begin(), used.end());
    stages_ = std::move(stages);
    laneStage_ = std::move(laneStage);
    return true;
}

int DerivedLanes::LaneByName(const std::string& name) const {
    for (std::size_t k = 0; k < definitions_.size(); ++k)
        if (definitions_[k].name == name) return static_cast<int>(k);
    return -1;
}

void DerivedLanes::Restart() {
    for (auto& s : stages_) s->Restart();
}

std::vector<double> DerivedLanes::State() const {
    std::vector<double> state;
    for (const auto& s : stages_) {
        if (s->carry == Carry::None) continue;
        state.push_back(s->started ? 1 : 0);
        state.push_back(s->last);
    }
    return state;
}

void DerivedLanes::SetState(const std::vector<double>& state) {
    std::size_t i = 0;
    for (auto& s : stages_) {
        if (s->carry == Carry::None) continue;
        if (i + 2 > state.size()) return;
        s->started = state[i] != 0;
        s->last = state[i + 1];
        i += 2;
    }
}

void DerivedLanes::Evaluate(const double* in, int inStride, int64_t n, double* out, int outStride,
                            int outFirst) {
    // muparser spreads a bulk call over OpenMP threads; the records come in order on this one,
    // and a busy machine would make each call wait for its slowest thread.
    omp_set_num_threads(1);
    for (int64_t done = 0; done < n; done += kChunk) {
        const int m = static_cast<int>(std::min<int64_t>(kChunk, n - done));
        const double* rows = in + done * inStride;
        for (int i : usedInputs_) {
            double* column = inputColumns_[static_cast<std::size_t>(i)].data();
            for (int r = 0; r < m; ++r) column[r] = rows[static_cast<int64_t>(r) * inStride + i];
        }
        for (auto& s : stages_) s->Run(m);
        double* to = out + done * outStride + outFirst;
        for (std::size_t k = 0; k < laneStage_.size(); ++k) {
            const double* column = stages_[static_cast<std::size_t>(laneStage_[k])]->column.data();
            for (int r = 0; r < m; ++r) to[static_cast<int64_t>(r) * outStride + k] = column[r];
        }
    }
}
