// The two controls that act on the board whatever the connection or scan state.
#pragma once

#include <cstdint>

#include "device/device.h"
#include "device/options.h"
#include "scan/scanoutcomes.h"

// Writes the recorder's time factor (kTimeFactorMin..kTimeFactorMax, scan/scantiming.h).
TimeFactorWritten WriteTimeFactor(Device& device, OptionTable& table, int32_t factor);
// Resets the board's service users.
ServiceUsersCleared ClearServiceUsers(Device& device);
