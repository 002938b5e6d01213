#include "startup/loadsettings.h"

#include "platform/asciitext.h"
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

namespace {

struct Loaded {
    ConnectionSettings settings;
    std::vector<EffectiveSetting> shown;
};

// Reads the three keys in their order; with `write`, each goes back to the program's own file
// before the next is read, as the window always did.
Loaded Load(const std::string& iniPath, const std::string& executablePath, bool write,
            ConnectionSettings* target) {
    const bool own = !IsInstalledSettingsFile(iniPath, executablePath);
    SettingsLayers ini(iniPath, UserSettingsFolder(), own);
    Loaded out;
    ConnectionSettings& s = target ? *target : out.settings;
    SettingSource from;

    s.BaseAddress = ini.ReadInteger(kSection, "BaseAdress", kDefaultBaseAddress, &from);
    out.shown.push_back({kSection, "BaseAdress", std::to_string(s.BaseAddress), from,
                         s.BaseAddress == kDefaultBaseAddress});
    if (write) ini.WriteBack(kSection, "BaseAdress", std::to_string(s.BaseAddress));

    const std::string systemDefault = SampleFileFor(executablePath, "SYSTEM.DAT");
    s.FSystemFileName = ini.Read(kSection, "SystemFileName", systemDefault, &from);
    out.shown.push_back(
        {kSection, "SystemFileName", s.FSystemFileName, from, s.FSystemFileName == systemDefault});
    if (write) ini.WriteBack(kSection, "SystemFileName", s.FSystemFileName);

    const std::string bootDefault = SampleFileFor(executablePath, "KORVA.ELF");
    s.FBootFileName = ini.Read(kSection, "BootFileName", bootDefault, &from);
    out.shown.push_back(
        {kSection, "BootFileName", s.FBootFileName, from, s.FBootFileName == bootDefault});
    if (write) ini.WriteBack(kSection, "BootFileName", s.FBootFileName);
    return out;
}

}  // namespace

void LoadSettingsFrom(const std::string& iniPath, const std::string& executablePath,
                      ConnectionSettings& settings) {
    Load(iniPath, executablePath, true, &settings);
}

std::vector<EffectiveSetting> EffectiveSettings(const std::string& iniPath,
                                                const std::string& executablePath) {
    // The program's own file that cannot be read would refuse the start's first write; nothing is
    // written here, so it is said now.
    if (const std::string problem = SettingsFileProblem(iniPath); !problem.empty())
        throw SettingsReadError("settings file '" + ascii::Printable(iniPath) + "' " + problem);
    return Load(iniPath, executablePath, false, nullptr).shown;
}

std::string EffectiveSettingsText(const std::vector<EffectiveSetting>& settings) {
    std::string text, section;
    for (const EffectiveSetting& e : settings) {
        if (e.section != section) {
            section = e.section;
            text += "[" + section + "]\n";
        }
        switch (e.source.layer) {
            case SettingSource::Layer::Default:
                text += "; built-in default\n";
                break;
            case SettingSource::Layer::Bench:
                text += "; from " + e.source.file + "\n";
                break;
            case SettingSource::Layer::User:
                text += "; from your own file " + e.source.file;
                // Earlier versions wrote defaults there; such a line hides the bench's value.
                if (e.isDefault)
                    text += " (the built-in default: delete it there to follow the bench)";
                text += "\n";
                break;
        }
        text += e.key + "=" + e.value + "\n";
    }
    return text;
}
