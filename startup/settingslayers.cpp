/*
 * Builds the layered view of the settings. When the bench file is written back, it is the only
 * layer. Otherwise the bench file and a per-user file of the same name are both checked for
 * readability up front, and each read takes the user's value first, then the bench's, then the
 * caller's default.
 */
#include "startup/settingslayers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/asciitext.h"
#include "platform/initext.h"

namespace {

std::string FileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void CheckReadable(const std::string& path) {
    const std::string problem = SettingsFileProblem(path);
    if (!problem.empty())
        throw SettingsReadError("settings file '" + ascii::Printable(path) + "' " + problem);
}

}  // namespace

// A missing file, or a path that runs through something that is not a folder, is no problem: that
// layer is simply empty. The one-byte read catches a regular file that opens but cannot be read.
std::string SettingsFileProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR
                   ? ""
                   : std::string("cannot be read: ") + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::string("cannot be read: ") + std::strerror(errno);
    char byte;
    const ssize_t got = ::read(fd, &byte, 1);
    // Kept before close, which may set errno itself.
    const int error = errno;
    ::close(fd);
    if (got < 0) return std::string("cannot be read: ") + std::strerror(error);
    return {};
}

SettingsLayers::SettingsLayers(const std::string& benchPath, const std::string& userFolder,
                               bool writeBack)
    : bench_(benchPath) {
    const IniFile::Access access = bench_.Probe();
    // The program's own file that is no file at all is refused by its first write, as before.
    writeBack_ = writeBack && access != IniFile::Access::ReadOnly;
    // When writing back, the bench file is the only layer and no readability check throws.
    if (writeBack_) return;
    CheckReadable(benchPath);
    // For example, folder "/home/u/.config/scanbench/" and bench "/opt/x/scan.ini" give
    // "/home/u/.config/scanbench/scan.ini". When that is the bench file itself, it is read only
    // once, as the bench layer.
    const std::string userPath = userFolder + FileName(benchPath);
    if (userPath == benchPath) return;
    CheckReadable(userPath);
    user_.emplace(userPath);
}

std::string SettingsLayers::Read(const std::string& section, const std::string& key,
                                 const std::string& def, SettingSource* source) const {
    SettingSource found;
    std::optional<std::string> value;
    // The user layer wins key by key; a key found in neither file leaves the source at Default.
    if (user_ && (value = user_->Value(section, key))) {
        found = {SettingSource::Layer::User, user_->Path()};
    } else if ((value = bench_.Value(section, key))) {
        found = {SettingSource::Layer::Bench, bench_.Path()};
    }
    if (source) *source = found;
    return value.value_or(def);
}

int32_t SettingsLayers::ReadInteger(const std::string& section, const std::string& key, int32_t def,
                                    SettingSource* source) const {
    const std::string text = Read(section, key, {}, source);
    // Default here means no file holds the key. Without `source`, the empty text fails to parse
    // and yields `def` just the same.
    if (source && source->layer == SettingSource::Layer::Default) return def;
    const std::optional<int32_t> value = ParseIniInteger(text);
    // A value that is no number counts as not set: the default is in effect.
    if (!value && source) *source = {};
    return value.value_or(def);
}

void SettingsLayers::WriteBack(const std::string& section, const std::string& key,
                               const std::string& value) {
    if (writeBack_) bench_.WriteString(section, key, value);
}
