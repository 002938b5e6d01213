#include "startup/connection.h"

#include <array>

namespace {

// Handed to the library by address at every initialisation; the program never looks inside.
std::array<unsigned char, kSystemAreaBytes> SystemArea{};
std::array<unsigned char, kSystemArea2Bytes> SystemArea2{};

}  // namespace

int32_t ReadResourceOptions(Device& device, OptionTable& table) {
    ClearSourceDescriptors(table);
    int32_t one = 1;
    if (device.wrOptionInt(&table[optMeasureInit], &one) != kOptionOk) return -1;
    double dbl = 0.0;
    for (OptionEntry e : {optSrcDbl20, optSrcDbl10, optSrcDbl21, optSrcDbl11, optSrcDbl22,
                          optSrcDbl12, optSrcDbl23, optSrcDbl13}) {
        if (device.rdOptionDbl(&table[e], &dbl) != kOptionOk) return -1;
    }
    int32_t value = 0;
    if (device.rdOptionInt(&table[optSrcInt50], &value) != kOptionOk) return -1;
    // Read for the handle it leaves in `location`; its result does not fail the check.
    device.rdOptionInt(&table[optSrcInt40], &value);
    return 0;
}

int32_t ConnectDevice(Device& device, Clock& clock, ScanFrontEnd& front, OptionTable& table,
                      const ConnectionSettings& settings) {
    int32_t out = 0;  // the library's, never read
    int32_t result =
        device.InitMcuSystem3(SystemArea.data(), SystemArea2.data(), settings.BaseAddress,
                              settings.FSystemFileName.c_str(), &out);
    if (result != 0) {
        front.Present(BootStarted{});
        int32_t booted = device.BootFile(settings.FBootFileName.c_str(), settings.BaseAddress);
        if (booted != 0) {
            front.Present(BootFailed{booted});
            return 0;
        }
        clock.Sleep(100);  // the firmware needs a moment before it answers
        result = device.InitMcuSystem3(SystemArea.data(), SystemArea2.data(), settings.BaseAddress,
                                       settings.FSystemFileName.c_str(), &out);
    }
    if (result != 0) {
        front.Present(InitFailed{result});
        return 0;
    }
    if (ReadResourceOptions(device, table) != 0) {
        front.Present(ResourceCheckFailed{});
    }
    return 1;
}
