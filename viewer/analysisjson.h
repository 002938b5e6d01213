// The pieces of scanview's JSON reports of one lane's analysis.
#pragma once

#include <optional>
#include <string>
#include <vector>

// A finite number in its shortest exact text; null for none (not finite, or not set).
std::string JsonNumberOrNull(std::optional<double> v);
// [x, y, ...] with JsonNumberOrNull's numbers.
std::string JsonArray(const std::vector<double>& values);
