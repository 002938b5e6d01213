#include "startup/settingslayers.h"

#include <filesystem>

#include "platform/initext.h"

namespace {

std::string FileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

SettingsLayers::SettingsLayers(const std::string& benchPath, const std::string& userFolder)
    : bench_(benchPath), userFolder_(userFolder) {
    const std::string userPath = userFolder + FileName(benchPath);
    if (userPath != benchPath && bench_.Probe() == IniFile::Access::ReadOnly)
        user_.emplace(userPath);
}

std::optional<std::string> SettingsLayers::Value(const std::string& section,
                                                 const std::string& key) const {
    if (user_) {
        if (std::optional<std::string> mine = user_->Value(section, key)) return mine;
    }
    return bench_.Value(section, key);
}

int32_t SettingsLayers::ReadInteger(const std::string& section, const std::string& key,
                                    int32_t def) const {
    const std::optional<std::string> stored = Value(section, key);
    return stored ? ParseIniInteger(*stored).value_or(def) : def;
}

std::string SettingsLayers::ReadString(const std::string& section, const std::string& key,
                                       const std::string& def) const {
    return Value(section, key).value_or(def);
}

IniFile* SettingsLayers::WriteTarget(const std::string& section, const std::string& key,
                                     bool benchHoldsValue) {
    if (!user_) return &bench_;
    if (!user_->Value(section, key) && benchHoldsValue) return nullptr;
    // The per-user folder may not exist yet; when it cannot be made, the write says so.
    std::error_code ignored;
    std::filesystem::create_directories(userFolder_, ignored);
    return &*user_;
}

void SettingsLayers::WriteInteger(const std::string& section, const std::string& key,
                                  int32_t value) {
    const std::optional<std::string> benchText = bench_.Value(section, key);
    const bool held = benchText && ParseIniInteger(*benchText) == value;
    if (IniFile* target = WriteTarget(section, key, held))
        target->WriteInteger(section, key, value);
}

void SettingsLayers::WriteString(const std::string& section, const std::string& key,
                                 const std::string& value) {
    const bool held = bench_.Value(section, key) == value;
    if (IniFile* target = WriteTarget(section, key, held)) target->WriteString(section, key, value);
}
