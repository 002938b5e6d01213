/*
 * Turns doubles into JSON text: a missing or non-finite value becomes null, since JSON has no NaN
 * or infinity.
 */
#include "viewer/analysisjson.h"

#include <cmath>

#include "viewer/lanestats.h"

std::string JsonNumberOrNull(std::optional<double> v) {
    return v && std::isfinite(*v) ? FigureText(*v) : "null";
}

std::string JsonArray(const std::vector<double>& values) {
    std::string out = "[";
    out.reserve(values.size() * 24 + 2);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        out += JsonNumberOrNull(values[i]);
    }
    return out + "]";
}
