// The settings as layers, read afresh at every start: the per-user file, then the bench's file,
// then the built-in defaults, key by key. Only the program's own file beside a build or a
// writable copy is completed with the values in effect (its first start writes the defaults
// there); an installed bench's file is the operator's and is never rewritten, not even by root,
// and the per-user file holds only what the user put there: a default written for a user would
// hide every later change of the bench.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/inifile.h"

// A settings file that exists but cannot be read; the message names it and the system's reason.
class SettingsReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where a value in effect came from.
struct SettingSource {
    enum class Layer { User, Bench, Default } layer = Layer::Default;
    std::string file;  // empty for a default
};

class SettingsLayers {
  public:
    // `userFolder` ends in "/"; the per-user file there has the bench file's name. `writeBack`:
    // the bench's file is the program's own and is completed when it can be written; then it is
    // the only file. Throws SettingsReadError for a file of a layer that exists but cannot be
    // read, except for the program's own file, whose first write then refuses as it always did.
    SettingsLayers(const std::string& benchPath, const std::string& userFolder, bool writeBack);

    std::string Read(const std::string& section, const std::string& key, const std::string& def,
                     SettingSource* source = nullptr) const;
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def,
                        SettingSource* source = nullptr) const;

    // Completes the program's own file; nothing otherwise. Throws IniWriteError when the file
    // refuses.
    void WriteBack(const std::string& section, const std::string& key, const std::string& value);

    bool WritesBack() const { return writeBack_; }

  private:
    IniFile bench_;
    std::optional<IniFile> user_;
    bool writeBack_ = false;
};

// Why a settings file that exists cannot be read ("is not a regular file", the system's words);
// empty when it can be read or is missing.
std::string SettingsFileProblem(const std::string& path);
