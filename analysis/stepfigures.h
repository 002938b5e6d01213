// The figures of a step response: where it starts and ends, how fast it rises, how far it
// overshoots and when it settles. Times are in records from the first value given, between
// records where a level is crossed between two of them (linear interpolation).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct StepFigures {
    // The mean of the first and of the last 1 % of the values (at least one each): a single
    // first or last value carries its noise into every figure below, while the stretch before a
    // step and the settled end are flat.
    double initial = 0;
    double final = 0;
    double rise = 0;       // from 10 % to 90 % of the step, each crossed for the first time
    double overshoot = 0;  // percent of the step by which the extreme passes the final value
    // When the values enter the band around the final value for the last time; NaN when the last
    // value lies outside it (not settled within the values given).
    double settling = 0;
    double peak = 0;  // the first extreme in the step's direction
};

struct StepRefusal {
    std::string why;
    int64_t index = -1;  // of the first value that is not finite, else -1
};

// `band`: the settling band's half width as a fraction of the step (0.02: 2 %). Rising and
// falling steps alike. Refused: fewer than 3 values, a value that is not finite, or no step
// (initial equal to final).
std::optional<StepRefusal> MeasureStep(const double* values, int64_t n, double band,
                                       StepFigures& out);
