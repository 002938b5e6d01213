// One line of the log into its seven doubles, locale-free. The writer's own texts ("%5i",
// "%.3f") take a fast path; anything else goes through std::from_chars, and "+INF", "-INF",
// "+NAN", "-NAN" and numbers beyond the doubles' range are taken as the writer means them.
#pragma once

#include <string>

#include "scan/datatxt.h"

// Parses [p, end) (the line end already removed) into row[0 .. kDataTxtColumns). False, with
// the reason in `why`, for a line that is not seven numbers.
bool ParseDataTxtLine(const char* p, const char* end, double* row, std::string& why);
