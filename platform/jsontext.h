// Text as a JSON string: what the programs' JSON reports quote (file names, messages, lane names).
#pragma once

#include <string>

// `text` quoted, with quotes, backslashes and control bytes escaped; a byte that is no part of
// valid UTF-8 (a file name is bytes) becomes U+FFFD, so the report stays valid JSON.
std::string JsonString(const std::string& text);
