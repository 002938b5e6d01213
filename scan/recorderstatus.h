// The one bit of the recorder's status word that every board library shares. Every other bit's
// meaning is the board library's, and is taken only from its description (boarddescription.h).
#pragma once

#include <cstdint>

// The recorder is still recording: the single shot waits while it is set.
inline constexpr int32_t kStatusRecording = 0x04;
