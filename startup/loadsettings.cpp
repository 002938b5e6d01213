#include "startup/loadsettings.h"

#include <filesystem>

#include "startup/programfiles.h"
#include "startup/settingslayers.h"

namespace {

constexpr const char* kSection = "MCU";
constexpr int32_t kDefaultBaseAddress = 0x300;

// Where the file name starts. On Linux "/" is the only separator and may be followed by any
// byte, "\" and ":" included; those two separate only in a path without "/" (C:\Bench\Probe.exe).
std::size_t NameStart(const std::string& path) {
    std::size_t sep = path.rfind('/');
    if (sep == std::string::npos) sep = path.find_last_of("\\:");
    return sep == std::string::npos ? 0 : sep + 1;
}

}  // namespace

std::string SettingsPathFor(const std::string& executablePath) {
    const std::size_t name = NameStart(executablePath);
    const std::size_t dot = executablePath.rfind('.');
    // A leading dot marks a hidden file on Linux, not an extension.
    const bool hasExtension = dot != std::string::npos && dot > name;
    return (hasExtension ? executablePath.substr(0, dot) : executablePath) + ".INI";
}

std::string ExecutableFolder(const std::string& executablePath) {
    return executablePath.substr(0, NameStart(executablePath));
}

std::string ExecutableFileName(const std::string& executablePath) {
    return executablePath.substr(NameStart(executablePath));
}

void LoadSettings(const std::string& executablePath, std::string& iniFileName,
                  ConnectionSettings& settings) {
    iniFileName = SettingsFileFor(executablePath);
    LoadSettingsFrom(iniFileName, executablePath, settings);
}

void LoadSettingsFrom(const std::string& iniPath, const std::string& executablePath,
                      ConnectionSettings& settings) {
    // A settings file named in the per-user folder (scanrec --settings) may find that folder
    // missing: it is made, and when it cannot be, the first write says so. Any other folder the
    // caller named is never made.
    const std::string userFolder = UserSettingsFolder();
    if (iniPath.compare(0, userFolder.size(), userFolder) == 0) {
        std::error_code ignored;
        std::filesystem::create_directories(userFolder, ignored);
    }
    SettingsLayers ini(iniPath, userFolder);

    settings.BaseAddress = ini.ReadInteger(kSection, "BaseAdress", kDefaultBaseAddress);
    ini.WriteInteger(kSection, "BaseAdress", settings.BaseAddress);

    settings.FSystemFileName = SampleFileFor(executablePath, "SYSTEM.DAT");
    settings.FSystemFileName = ini.ReadString(kSection, "SystemFileName", settings.FSystemFileName);
    ini.WriteString(kSection, "SystemFileName", settings.FSystemFileName);

    settings.FBootFileName = SampleFileFor(executablePath, "KORVA.ELF");
    settings.FBootFileName = ini.ReadString(kSection, "BootFileName", settings.FBootFileName);
    ini.WriteString(kSection, "BootFileName", settings.FBootFileName);
}
