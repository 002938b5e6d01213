// The settings file layer: the editor behind real file reads and atomic replacement, under the
// round-trip oracle of inioracle.h (an empty text part of the input means no file at all).
// Checked beyond the oracle: nothing crashes or hangs, and no write is refused.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/inioracle.h"
#include "platform/inifile.h"

namespace {

using inioracle::Fail;

std::string Slurp(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

void Put(const std::string& path, std::string_view text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fail("cannot create", path);
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) Fail("cannot write", path);
    std::fclose(f);
}

const std::string& WorkFile() {
    static const std::string path = [] {
        // tmpfs keeps the writer's fsync cheap.
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        static std::string dir = std::string(base) + "/fuzz_inifile.XXXXXX";
        if (!mkdtemp(dir.data())) Fail("mkdtemp");
        std::atexit([] {
            unlink((dir + "/f.INI").c_str());
            rmdir(dir.c_str());
        });
        return dir + "/f.INI";
    }();
    return path;
}

// IniFile itself; a write the file refuses fails the run.
struct FileStore {
    IniFile ini;

    std::string Text() const { return Slurp(ini.Path()); }
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const {
        return ini.ReadString(section, key, def);
    }
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
        return ini.ReadInteger(section, key, def);
    }
    void WriteString(const std::string& section, const std::string& key, const std::string& value) {
        try {
            ini.WriteString(section, key, value);
        } catch (const IniWriteError& e) {
            Fail("write refused", e.what());
        }
    }
    void WriteInteger(const std::string& section, const std::string& key, int32_t value) {
        try {
            ini.WriteInteger(section, key, value);
        } catch (const IniWriteError& e) {
            Fail("write refused", e.what());
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = WorkFile();
    const auto [initial, ops] =
        inioracle::SplitInput(std::string_view(reinterpret_cast<const char*>(data), size));
    unlink(path.c_str());
    if (!initial.empty()) Put(path, initial);
    FileStore store{IniFile(path)};
    inioracle::Run(store, ops);
    return 0;
}
