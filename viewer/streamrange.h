// The lines of a --range (or the whole log) streamed once to a consumer, with everything that can
// go wrong on the way said on standard error.
#pragma once

#include <cstdint>
#include <functional>

#include "viewer/arguments.h"

// `rows` gets blocks of records (kDataTxtColumns doubles each) and returns false to stop (an
// output failed). The exit code's part of reading: 0, 1 (a malformed line ended the lines),
// 2 (nothing usable, a failed output, or a file that changed while read). `firstLine` and
// `lastLine`: the lines handed on.
int StreamRange(const scanview::Arguments& a,
                const std::function<bool(const double*, int64_t)>& rows, int64_t& firstLine,
                int64_t& lastLine);
