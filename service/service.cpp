/*
 * Wraps two device calls and returns each library result as an outcome value, with the factor it
 * was given.
 */
#include "service/service.h"

TimeFactorWritten WriteTimeFactor(Device& device, OptionTable& table, int32_t factor) {
    int32_t value = factor;
    const int32_t result = device.wrOptionInt(&table[optScanTimeFactor], &value);
    return {factor, result};
}

ServiceUsersCleared ClearServiceUsers(Device& device) {
    return {device.CleanServiceUsers()};
}
