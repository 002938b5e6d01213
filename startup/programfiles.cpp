/*
 * Works out where the program's files live from the executable's path. Sample files are looked for
 * beside the executable, then in ../share/scanbench. The settings file sits beside the executable
 * unless that share folder exists, in which case it goes to an etc/scanbench folder. The per-user
 * folder is under XDG_CONFIG_HOME or ~/.config.
 */
#include "startup/programfiles.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "startup/loadsettings.h"

namespace fs = std::filesystem;

namespace {

bool IsFile(const std::string& path) {
    std::error_code ec;
    // With the error_code overload, a missing or unreadable path gives false instead of throwing.
    return fs::is_regular_file(path, ec);
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    // Falls back to the password entry when HOME is unset or empty. If both fail, the user folder
    // becomes "/.config/scanbench/".
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

}  // namespace

std::string InstalledDataFolder(const std::string& executablePath) {
    const fs::path folder = ExecutableFolder(executablePath).empty()
                                ? fs::path(".")
                                : fs::path(ExecutableFolder(executablePath));
    // For example, /opt/sb/bin/probe gives /opt/sb/share/scanbench/.
    return (folder / ".." / "share" / "scanbench").lexically_normal().string() + "/";
}

std::string SampleFileFor(const std::string& executablePath, const std::string& name) {
    const std::string beside = ExecutableFolder(executablePath) + name;
    if (IsFile(beside)) return beside;
    const std::string installed = InstalledDataFolder(executablePath) + name;
    if (IsFile(installed)) return installed;
    // When neither file exists, the path beside the executable is returned even though nothing is
    // there.
    return beside;
}

std::string UserSettingsFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored; only an absolute one is used.
    std::string base = config && *config == '/' ? std::string(config) : HomeFolder() + "/.config";
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/scanbench/";
}

std::string InstalledSettingsFolder(const std::string& executablePath) {
    const fs::path folder = ExecutableFolder(executablePath).empty()
                                ? fs::path(".")
                                : fs::path(ExecutableFolder(executablePath));
    std::string prefix = (folder / "..").lexically_normal().string();
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    // A prefix named usr (/usr, or /usr in a root unpacked elsewhere) keeps its settings in the
    // etc beside it, as /usr does in /etc; any other prefix in its own etc.
    const std::size_t slash = prefix.rfind('/');
    // /usr/bin/probe gives /etc/scanbench/, /opt/sb/bin/probe gives /opt/sb/etc/scanbench/, and
    // /bin/probe has prefix "/", which also gives /etc/scanbench/.
    if (slash != std::string::npos && prefix.compare(slash + 1, std::string::npos, "usr") == 0)
        return prefix.substr(0, slash) + "/etc/scanbench/";
    return (prefix == "/" ? "" : prefix) + "/etc/scanbench/";
}

std::string SettingsFileFor(const std::string& executablePath) {
    const std::string beside = SettingsPathFor(executablePath);
    if (!IsFolder(InstalledDataFolder(executablePath))) return beside;
    // The file name of the INI beside the executable is kept, e.g. probe.INI in the etc folder.
    return InstalledSettingsFolder(executablePath) + ExecutableFileName(beside);
}

bool IsInstalledSettingsFile(const std::string& settingsPath, const std::string& executablePath) {
    if (!IsFolder(InstalledDataFolder(executablePath))) return false;
    std::error_code ec;
    const fs::path file = fs::absolute(settingsPath, ec).lexically_normal();
    if (ec) return false;
    const fs::path folder =
        fs::absolute(InstalledSettingsFolder(executablePath), ec).lexically_normal();
    // The folder path ends in "/", so its parent_path is the folder itself. Any file directly
    // inside it matches, whatever its name.
    return !ec && file.parent_path() == folder.parent_path();
}
