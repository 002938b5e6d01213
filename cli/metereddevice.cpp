/*
 * Wraps both buffer reads in Timed, which reads the clock's counter around the call and stores the
 * result and elapsed counts.
 */
#include "cli/metereddevice.h"

template <typename F>
int32_t MeteredDevice::Timed(int32_t capacity, F&& call) {
    const int64_t t0 = clock_.Counter();
    const int32_t result = call();
    const int64_t t1 = clock_.Counter();
    // The probe (capacity 0) reads nothing.
    if (capacity > 0) {
        last_ = {result, t1 - t0};
        ++reads_;
    }
    return result;
}

int32_t MeteredDevice::rdScannerBuffer(void* buffer, int32_t capacity) {
    return Timed(capacity, [&] { return inner_.rdScannerBuffer(buffer, capacity); });
}

int32_t MeteredDevice::SendReqScannerBuffer(void* buffer, int32_t capacity) {
    return Timed(capacity, [&] { return inner_.SendReqScannerBuffer(buffer, capacity); });
}
