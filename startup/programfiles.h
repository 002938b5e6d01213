// Where the program's own files are: its settings file and the board's sample files. The same
// program runs from a build tree (everything in one folder beside the executable) and installed
// under a prefix (bin/, lib/scanbench/, share/scanbench/), with no rebuild between the two.
#pragma once

#include <string>

// Where an installed program keeps the sample board files: "<prefix>/share/scanbench/" for an
// executable in "<prefix>/bin/".
std::string InstalledDataFolder(const std::string& executablePath);

// The default path of a sample board file: beside the executable when it is there, else in the
// installed data folder when it is there, else beside the executable (where the board then
// reports it missing).
std::string SampleFileFor(const std::string& executablePath, const std::string& name);

// "$XDG_CONFIG_HOME/scanbench/", or "$HOME/.config/scanbench/" when that is unset, empty or not
// an absolute path; the home folder comes from the user database when HOME is unset too.
std::string UserSettingsFolder();

// Where an installed program's bench settings live: "/etc/scanbench/" for an executable in
// /usr/bin ("<root>/etc/scanbench/" in <root>/usr/bin), otherwise "<prefix>/etc/scanbench/".
std::string InstalledSettingsFolder(const std::string& executablePath);

// The bench's settings file of the program at `executablePath`: beside it (SettingsPathFor), or
// for an installed program (one with an installed data folder: even root must not leave files in
// <prefix>/bin) the file of that name in InstalledSettingsFolder. Whether it is written or the
// per-user file over it is decided when the settings are loaded (SettingsLayers).
std::string SettingsFileFor(const std::string& executablePath);

// Whether `settingsPath` lies in an installed program's InstalledSettingsFolder: the operator's
// file, which the program reads and never rewrites.
bool IsInstalledSettingsFile(const std::string& settingsPath, const std::string& executablePath);
