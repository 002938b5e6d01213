// The settings a command line may name (scanrec --set): their keys and the values they take.
#pragma once

#include <optional>
#include <string>

// The key as the settings file spells it ("BaseAdress", "SystemFileName", "BootFileName"), found
// without regard to letter case; none for any other name.
std::optional<std::string> SettingKey(const std::string& name);

// Why `value` cannot be the value of `key` (a base address that is no number, a line break);
// empty when it can.
std::string SettingValueProblem(const std::string& key, const std::string& value);
