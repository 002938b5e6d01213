// Derived lanes evaluated over batches of records, in bulk: each expression is compiled once by
// muparser and run over a whole column of records per call, never record by record through an
// interpreter of our own.
//
// An expression reads the input lanes by their names (c1..c7, and a lane's own name where it is
// a name), the derived lanes defined before it by theirs, the constants _pi and _e, and
// muparser's functions and operators (+ - * / ^, abs, sqrt, min, max, sin, cos, tan, asin, acos,
// atan, atan2, sinh, ..., exp, ln, log10, log2, sign, rint, comparisons, ?:). Arithmetic is
// IEEE's: 1/0 is +inf, sqrt(-1) NaN, and a NaN flows on.
//
// Three functions carry state from record to record, and from one call to the next:
//   ddt(x)         the difference to the record before, divided by the period (per record when
//                  no period is set); NaN at the first record, which has none before it
//   integ(x)       the running sum times the period (the plain sum without one)
//   lowpass(x, f)  a first-order low pass of cut-off f Hz (a constant); needs the period:
//                  y = y' + a (x - y'), a = 1 - exp(-2 pi f T), starting at the first x
// A NaN argument gives NaN at its record; integ and lowpass then go on from their state as it was
// (a gap, where a NaN carried on would end the sum or the filter for good), so the NaN that ddt
// gives at the first record does not end a lowpass(ddt(x), f).
// Each is computed as its argument's own bulk column, then the state is run over that column in
// C++, and the result read by the outer expression as a column of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/derivedlanes.h"

class DerivedLanes {
  public:
    DerivedLanes();
    ~DerivedLanes();
    DerivedLanes(const DerivedLanes&) = delete;
    DerivedLanes& operator=(const DerivedLanes&) = delete;

    // `inputNames[i]`: the names input lane i answers to. `period`: seconds per record, 0 for
    // none. On failure `why` names the definition, the column of the fault in it (1-based) and
    // what is wrong, and nothing is compiled.
    bool Compile(const std::vector<std::vector<std::string>>& inputNames,
                 const std::vector<DerivedLaneDefinition>& lanes, double period, std::string& why);

    int Inputs() const { return inputs_; }
    int Lanes() const { return static_cast<int>(definitions_.size()); }
    const DerivedLaneDefinition& Lane(int k) const {
        return definitions_[static_cast<std::size_t>(k)];
    }
    // The derived lane of that name (case as written), or -1.
    int LaneByName(const std::string& name) const;

    // `n` records: input i of record r at in[r * inStride + i]; derived lane k goes to
    // out[r * outStride + outFirst + k]. `in` and `out` may be the same rows. State goes on from
    // the last record of the call before.
    void Evaluate(const double* in, int inStride, int64_t n, double* out, int outStride,
                  int outFirst);
    // The state as before the first record (a new pass over a log).
    void Restart();
    // The state after the last record evaluated, to go on from there later (a view that reads
    // records back from the middle of a log): two numbers a stateful call.
    std::vector<double> State() const;
    void SetState(const std::vector<double>& state);

  private:
    struct Stage;
    int inputs_ = 0;
    double period_ = 0;
    std::vector<DerivedLaneDefinition> definitions_;
    std::vector<std::vector<double>> inputColumns_;
    std::vector<int> usedInputs_;
    std::vector<std::unique_ptr<Stage>> stages_;  // in the order they run
    std::vector<int> laneStage_;                  // each lane's last stage
};
