// Reads the board settings afresh at every start, each from the per-user file, the bench's
// settings file (SettingsFileFor) or the built-in default (SettingsLayers). The program's own file
// beside a build or a writable copy gets each value back at once, so a first start there creates
// the file and a later one completes it; an installed bench's file and the per-user file are
// never written.
#pragma once

#include <string>
#include <vector>

#include "startup/connection.h"
#include "startup/settingslayers.h"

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
// The same with the bench's settings file named directly; the per-user file has its name. A
// file of a layer that cannot be read throws SettingsReadError before anything is written.
void LoadSettingsFrom(const std::string& iniPath, const std::string& executablePath,
                      ConnectionSettings& settings);

// One setting in effect and where it came from.
struct EffectiveSetting {
    std::string section, key, value;
    SettingSource source;
    bool isDefault = false;  // the value equals the built-in default
};
// The three settings as the next start would take them, writing nothing. Throws
// SettingsReadError as LoadSettingsFrom does.
std::vector<EffectiveSetting> EffectiveSettings(const std::string& iniPath,
                                                const std::string& executablePath);
// As INI text: each value under a comment naming its file, or the built-in default. A value a
// per-user file holds that equals the default is marked: earlier versions wrote defaults there,
// and such a line hides the bench's value.
std::string EffectiveSettingsText(const std::vector<EffectiveSetting>& settings);
