// The columns scanview's commands read: the log's seven, then the derived lanes of the plot
// settings' [Math] section and of --math (a --math lane of a name the section also defines
// takes its place). The derived lanes are evaluated block by block as the lines come, their state
// carried from one block to the next from the file's first line, so that a lane's value at a line
// is the same whatever --range asks (a ddt at FROM is a difference, not NaN).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/derivedeval.h"
#include "logtext/lineblock.h"
#include "viewer/arguments.h"

class MathColumns {
  public:
    // Reads the plot settings' [Math] section (its problems said) and compiles the lanes with
    // the period of --period, else the plot settings'. False, with the reason said: exit 2.
    bool SetUp(const scanview::Arguments& a);

    int Columns() const { return kDataTxtColumns + lanes_.Lanes(); }
    // The log's column names, then the derived lanes'.
    std::vector<std::string> Names() const;
    // The derived lanes' units, for the columns after the log's.
    std::string Unit(int column) const;
    // A lane as the arguments give it (a column, or kLaneByName and a name) as a column; -1 with
    // the reason said when no lane has the name.
    int Column(int lane, const std::string& name) const;

    // Lines [first, first + n) of the block, Columns() doubles each, valid until the next call.
    const double* Rows(const LineBlock& b, int64_t first, int64_t n);
    // For StreamRange's `lead`: the lines before the range carry the derived lanes' state; none
    // where there are no derived lanes.
    std::function<bool(const LineBlock&, int64_t, int64_t)> Lead();
    // The derived lanes' state as before the first line (a second pass).
    void Restart() { lanes_.Restart(); }

  private:
    std::string file_;
    DerivedLanes lanes_;
    std::vector<double> wide_;
};
