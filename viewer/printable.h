// Text from a file made safe for a terminal or a message box: control bytes (a CR that would
// overwrite the line, a NUL that would end it, ESC) are written as escapes.
#pragma once

#include <string>

std::string Printable(const std::string& text);
