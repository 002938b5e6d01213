// Settings file reader and writer of the INI kind: the file side (reading it, replacing it
// atomically or in place, links, modes) around IniText, which finds and edits the lines.
// Line-preserving: a write rewrites the file keeping every other line, section and comment as it
// was. Section and key names match without regard to letter case.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// A write the file refused; the message is "nach <path> kann nicht geschrieben werden".
class IniWriteError : public std::runtime_error {
  public:
    explicit IniWriteError(const std::string& path, int error = 0);
    // The system's words for why (strerror), or a plain description where it gave none.
    const std::string& Reason() const { return reason_; }

  private:
    std::string reason_;
};

class IniFile {
  public:
    explicit IniFile(std::string path);  // touches no file; a missing file is no error

    // What a write would meet, found by trying as the write would (opening the file for writing,
    // or making a file in its folder) without changing anything. Unusable: the path names
    // something that is not a regular file, or a file that cannot be read, which a write refuses.
    // ReadOnly: readable or missing, but a write would be refused. A file or folder no one may
    // write by its mode bits counts as read-only for root as well, as the writer treats it.
    enum class Access { Writable, ReadOnly, Unusable };
    Access Probe() const;

    // The stored value as ReadString gives it; none when the key or the file is missing.
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;

    // Decimal with optional leading blanks and sign, or hexadecimal after "$" or "0x"/"0X"
    // (up to 8 digits, taken as a 32-bit pattern). Anything else, or out of range: the default.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    // At most 2,047 characters, counted in UTF-8: a cut never splits a character. The default
    // only when the key is missing.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // Creates file and section when missing, replaces a value where it stands, otherwise adds the
    // key at the end of its section. The file is replaced atomically; a file that may be written
    // in a folder that takes no new file is rewritten in place. Through a symbolic link the file
    // it points to is written, and created when missing. Throws IniWriteError when the file
    // refuses.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};
