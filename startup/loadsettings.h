// Reads the board settings from the bench's settings file (SettingsFileFor), with the per-user
// file over it where the bench's file cannot be written (SettingsLayers), and writes each value
// back at once, so a first start creates the file and a later one completes it.
#pragma once

#include <string>

#include "startup/connection.h"

// The executable's path with its extension (after the last "." of the file name) replaced by
// ".INI", or ".INI" appended when the name has none.
std::string SettingsPathFor(const std::string& executablePath);
// Up to and including the last "/" (or "\" or ":"), the folder the default paths start from.
std::string ExecutableFolder(const std::string& executablePath);
// What follows that folder: the executable's file name.
std::string ExecutableFileName(const std::string& executablePath);

// Sets iniFileName (SettingsFileFor), then the three settings in turn; the default paths are the
// sample files (SampleFileFor). A refused write throws IniWriteError; the values set before it
// stay set, the later ones stay as they were (empty).
void LoadSettings(const std::string& executablePath, std::string& iniFileName,
                  ConnectionSettings& settings);
// The same with the bench's settings file named directly; the per-user file has its name.
void LoadSettingsFrom(const std::string& iniPath, const std::string& executablePath,
                      ConnectionSettings& settings);
