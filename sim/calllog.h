// The call log: with ZORIX_CALLS=<file> every call of the eight functions is appended to that
// file as one line, with its arguments as they arrived and what it answered. A test aid, to
// compare what two programs asked of the board.
#pragma once

#include <cstdint>
#include <string>

#include "device/devicelib.h"

namespace zorix {

// Whether ZORIX_CALLS names a file (read once); the lines below are built only then.
bool CallLogWanted();
// Appends one line (a line break is added) and flushes it, so a killed program leaves its log.
// A file that cannot be written is reported once on standard error and logging stops.
void LogCall(const std::string& line);

// "<location> <access> <valueType> <group>/<index>/<subIndex> <linkValue>" or "null".
std::string DescriptorWords(const OptionDescriptor* d);

}  // namespace zorix
