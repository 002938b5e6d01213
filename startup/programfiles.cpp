#include "startup/programfiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "startup/loadsettings.h"

namespace fs = std::filesystem;

namespace {

bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// With the effective ids, as the write will be made. Root passes on any folder of a writable
// file system; a read-only mount refuses everyone.
bool IsWritableFolder(const std::string& folder) {
    const std::string path = folder.empty() ? "." : folder;
    return IsFolder(path) && ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

}  // namespace

std::string InstalledDataFolder(const std::string& executablePath) {
    const fs::path folder = ExecutableFolder(executablePath).empty()
                                ? fs::path(".")
                                : fs::path(ExecutableFolder(executablePath));
    return (folder / ".." / "share" / "scanbench").lexically_normal().string() + "/";
}

std::string SampleFileFor(const std::string& executablePath, const std::string& name) {
    const std::string beside = ExecutableFolder(executablePath) + name;
    if (IsFile(beside)) return beside;
    const std::string installed = InstalledDataFolder(executablePath) + name;
    if (IsFile(installed)) return installed;
    return beside;
}

std::string UserSettingsFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base = config && *config == '/' ? std::string(config) : HomeFolder() + "/.config";
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/scanbench/";
}

std::string SettingsFileFor(const std::string& executablePath, const std::string& userFolder) {
    const std::string beside = SettingsPathFor(executablePath);
    if (IsWritableFolder(ExecutableFolder(executablePath)) &&
        !IsFolder(InstalledDataFolder(executablePath)))
        return beside;
    return userFolder + ExecutableFileName(beside);
}

std::string SettingsFileFor(const std::string& executablePath) {
    return SettingsFileFor(executablePath, UserSettingsFolder());
}
