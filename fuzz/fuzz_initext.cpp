// The settings editor in memory against arbitrary texts and operation sequences, under the
// round-trip oracle of inioracle.h. No files: this is the target that reaches the editor's
// corners, many thousand inputs a second.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/inioracle.h"
#include "platform/initext.h"

namespace {

// IniFile's reads and writes over a text in memory.
struct TextStore {
    IniText ini;

    const std::string& Text() const { return ini.Text(); }
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const {
        return ini.Value(section, key).value_or(def);
    }
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
        const std::optional<std::string> stored = ini.Value(section, key);
        return stored ? ParseIniInteger(*stored).value_or(def) : def;
    }
    void WriteString(const std::string& section, const std::string& key, const std::string& value) {
        ini.SetValue(section, key, value);
    }
    void WriteInteger(const std::string& section, const std::string& key, int32_t value) {
        ini.SetValue(section, key, std::to_string(value));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [initial, ops] =
        inioracle::SplitInput(std::string_view(reinterpret_cast<const char*>(data), size));
    TextStore store{IniText(std::string(initial))};
    inioracle::Run(store, ops);
    return 0;
}
