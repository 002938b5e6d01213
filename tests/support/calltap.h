// Passes every call to another device unchanged and keeps a line per call, so that a test of a
// whole run can ask what the board was told, and in which order.
#pragma once

#include <string>
#include <vector>

#include "device/device.h"

class CallTap final : public Device {
  public:
    explicit CallTap(Device& inner) : inner_(inner) {}

    // "wr <group>/<index>/<subIndex>=<value>", "rd ...", "rdDbl ...", "pull <capacity>",
    // "init", "boot", "clear".
    std::vector<std::string> calls;
    // The values written to the recorder's run option (1100/0/3), in order.
    std::vector<int> runWrites;

    int32_t InitMcuSystem3(void* a, void* b, int32_t base, const char* file,
                           int32_t* out) override {
        calls.push_back("init");
        return inner_.InitMcuSystem3(a, b, base, file, out);
    }
    int32_t BootFile(const char* file, int32_t base) override {
        calls.push_back("boot");
        return inner_.BootFile(file, base);
    }
    int32_t wrOptionInt(OptionDescriptor* d, int32_t* value) override {
        calls.push_back("wr " + Name(*d) + "=" + std::to_string(*value));
        if (d->group == 1100 && d->index == 0 && d->subIndex == 3) runWrites.push_back(*value);
        return inner_.wrOptionInt(d, value);
    }
    int32_t rdOptionInt(OptionDescriptor* d, int32_t* value) override {
        calls.push_back("rd " + Name(*d));
        return inner_.rdOptionInt(d, value);
    }
    int32_t rdOptionDbl(OptionDescriptor* d, double* value) override {
        calls.push_back("rdDbl " + Name(*d));
        return inner_.rdOptionDbl(d, value);
    }
    int32_t rdScannerBuffer(void* buffer, int32_t capacity) override {
        calls.push_back("pull " + std::to_string(capacity));
        return inner_.rdScannerBuffer(buffer, capacity);
    }
    int32_t SendReqScannerBuffer(void* buffer, int32_t capacity) override {
        calls.push_back("pull phys " + std::to_string(capacity));
        return inner_.SendReqScannerBuffer(buffer, capacity);
    }
    int32_t CleanServiceUsers() override {
        calls.push_back("clear");
        return inner_.CleanServiceUsers();
    }
    BoardDescriptionFile Description() override { return inner_.Description(); }

  private:
    static std::string Name(const OptionDescriptor& d) {
        return std::to_string(d.group) + "/" + std::to_string(d.index) + "/" +
               std::to_string(d.subIndex);
    }
    Device& inner_;
};
