// Passes every call on unchanged and keeps what the summary needs of the buffer reads: the
// bytes the last one returned and how long it took on the program's clock.
#pragma once

#include <cstdint>

#include "device/device.h"
#include "platform/clock.h"

class MeteredDevice final : public Device {
  public:
    MeteredDevice(Device& inner, Clock& clock) : inner_(inner), clock_(clock) {}

    struct Read {
        int32_t result = 0;
        int64_t counts = 0;  // of the clock's counter
    };
    const Read& LastRead() const { return last_; }
    int64_t Reads() const { return reads_; }

    int32_t InitMcuSystem3(void* systemArea, void* systemArea2, int32_t baseAddress,
                           const char* systemFile, int32_t* out) override {
        return inner_.InitMcuSystem3(systemArea, systemArea2, baseAddress, systemFile, out);
    }
    int32_t BootFile(const char* bootFile, int32_t baseAddress) override {
        return inner_.BootFile(bootFile, baseAddress);
    }
    int32_t wrOptionInt(OptionDescriptor* d, int32_t* value) override {
        return inner_.wrOptionInt(d, value);
    }
    int32_t rdOptionInt(OptionDescriptor* d, int32_t* value) override {
        return inner_.rdOptionInt(d, value);
    }
    int32_t rdOptionDbl(OptionDescriptor* d, double* value) override {
        return inner_.rdOptionDbl(d, value);
    }
    int32_t rdScannerBuffer(void* buffer, int32_t capacity) override;
    int32_t SendReqScannerBuffer(void* buffer, int32_t capacity) override;
    int32_t CleanServiceUsers() override { return inner_.CleanServiceUsers(); }

  private:
    template <typename F>
    int32_t Timed(int32_t capacity, F&& call);

    Device& inner_;
    Clock& clock_;
    Read last_;
    int64_t reads_ = 0;
};
