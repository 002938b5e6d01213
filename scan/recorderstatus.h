// The bits of the recorder's status word that the program reads. Their meaning is the board
// library's; these are the ones the board library this project ships keeps for good.
#pragma once

#include <cstdint>

// The recorder is still recording: the single shot waits while it is set.
inline constexpr int32_t kStatusRecording = 0x04;
// The recorder's spool overflowed: it dropped its oldest records before they were pulled.
inline constexpr int32_t kStatusSpoolOverflow = 0x10;
