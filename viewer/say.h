// scanview's words to the operator: one line on standard error each, with the bytes of file
// names and lines made safe to print.
#pragma once

#include <string>

// Control bytes and bytes that are not UTF-8 as escapes (\\x1B, \\xFF); valid UTF-8 as it is.
std::string ShownText(const std::string& text);
void Say(const std::string& message);
void SayWaiting(const std::string& file);
