// The scan's pace and the recorder's time factor: the front ends take them from here.
#pragma once

// The recorder is pulled this often while an endless scan runs.
inline constexpr int kTickPeriodMs = 50;
// The time factor the recorder takes (1 = fastest).
inline constexpr int kTimeFactorMin = 1;
inline constexpr int kTimeFactorMax = 100;
