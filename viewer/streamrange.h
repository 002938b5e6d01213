// The lines of a --range (or the whole log) streamed once to a consumer, with everything that can
// go wrong on the way said on standard error.
#pragma once

#include <cstdint>
#include <functional>

#include "logtext/lineblock.h"
#include "viewer/arguments.h"

// Lines [first, first + n) of a block: kDataTxtColumns doubles each, and what the reading's
// `prepare` made of them. False stops the reading (an output failed).
using RangeSink = std::function<bool(const LineBlock& block, int64_t first, int64_t n)>;
using BlockWork = std::function<void(const char* text, LineBlock& block)>;

// `rows` gets the range's lines in order; `prepare`, if given, runs on each block on the core
// that parsed it; `lead`, if given, gets the lines before the range (a state carried over them).
// The exit code's part of reading: 0, 1 (a malformed line ended the lines), 2 (nothing usable, a
// failed output, or a file that changed while read). `firstLine` and `lastLine`: the lines handed
// on.
int StreamRange(const scanview::Arguments& a, const RangeSink& rows, int64_t& firstLine,
                int64_t& lastLine, const BlockWork& prepare = {}, const RangeSink& lead = {});
