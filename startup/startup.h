// The window's start-up sequence without the window: counter frequency, settings, connection
// and the online title. The window runs it when it is created; scanrec runs it before its
// command. No widget code, so both programs share it.
#pragma once

#include <string>

#include "scan/scancontext.h"

// Reads the settings from `iniPath` (defaults beside `executablePath`), connects, and reports
// the program online under its executable's file name. A refused settings write
// throws IniWriteError: the connection is then not attempted and FOnline stays 0.
void RunStartup(ScanContext& ctx, const std::string& executablePath, const std::string& iniPath);
