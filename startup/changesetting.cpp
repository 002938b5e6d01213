/*
 * Writes one setting into section MCU of an INI file: BaseAdress as an integer when the value
 * parses as one, every other key as the text given.
 */
#include "startup/changesetting.h"

#include "platform/inifile.h"
#include "platform/initext.h"

void ChangeSetting(const std::string& iniPath, const std::string& key, const std::string& value) {
    IniFile file(iniPath);
    const std::optional<int32_t> number = ParseIniInteger(value);
    if (key == "BaseAdress" && number)
        file.WriteInteger("MCU", key, *number);
    else
        file.WriteString("MCU", key, value);
}
