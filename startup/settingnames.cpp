#include "startup/settingnames.h"

#include <strings.h>

#include "platform/initext.h"

std::optional<std::string> SettingKey(const std::string& name) {
    for (const char* key : {"BaseAdress", "SystemFileName", "BootFileName"}) {
        if (::strcasecmp(name.c_str(), key) == 0) return std::string(key);
    }
    return std::nullopt;
}

std::string SettingValueProblem(const std::string& key, const std::string& value) {
    if (key == "BaseAdress" && !ParseIniInteger(value))
        return "is not a whole number (decimal, or hexadecimal after $ or 0x)";
    // A line break would end the value early and start a line of its own.
    if (value.find_first_of("\r\n") != std::string::npos) return "holds a line break";
    return {};
}
