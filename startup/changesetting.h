// Changing a setting on purpose: the one way a program writes an installed bench's file, asked
// for by name (scanrec --set), never as a side effect of a start.
#pragma once

#include <string>

// Writes the value (checked by SettingValueProblem) into section "MCU" of the file, keeping every
// other line; a base address is written in decimal. Throws IniWriteError when the file refuses.
void ChangeSetting(const std::string& iniPath, const std::string& key, const std::string& value);
