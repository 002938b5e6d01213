// The settings as two layers: the bench's file (the one a program is given) and the user's own
// file of the same name in the per-user folder. Where the bench's file can be written it is the
// only layer, read and written as it always was (a build tree, a writable copy, root at an
// installed bench). Where it cannot, the per-user file is read after it and wins key by key, and
// what the program writes back goes there, so an operator's bench file is read by everyone and
// each user's changes stay apart from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/inifile.h"

class SettingsLayers {
  public:
    // `userFolder` ends in "/"; the per-user file there has the bench file's name. Probes the
    // bench's file at once (IniFile::Probe): a file that cannot be used is one layer whose first
    // write refuses, as before.
    SettingsLayers(const std::string& benchPath, const std::string& userFolder);

    // From the per-user file when it holds the key, else from the bench's file.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;

    // To the layer that holds the key when it is the per-user one or the bench's file is
    // writable; a value the read-only bench's file already holds (the same number, the same text)
    // is left there; anything else goes to the per-user file, whose folder is made first. Throws
    // IniWriteError when the file written refuses.
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    // The per-user file when it is a layer.
    const std::optional<IniFile>& User() const { return user_; }

  private:
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    // The file a write of this key goes to; none when the bench's file already holds it.
    IniFile* WriteTarget(const std::string& section, const std::string& key, bool benchHoldsValue);

    IniFile bench_;
    std::optional<IniFile> user_;
    std::string userFolder_;
};
