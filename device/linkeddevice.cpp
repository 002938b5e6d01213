/*
 * Passes each of the eight board calls unchanged to the same-named global function of the linked
 * library. Description asks the loader which file holds CleanServiceUsers and reads beside that
 * path, then beside its resolved real path. It caches the outcome in description_, so the files
 * are read at most once per object.
 */
#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "device/device.h"

int32_t LinkedDevice::InitMcuSystem3(void* systemArea, void* systemArea2, int32_t baseAddress,
                                     const char* systemFile, int32_t* out) {
    return ::InitMcuSystem3(systemArea, systemArea2, baseAddress, systemFile, out);
}
int32_t LinkedDevice::BootFile(const char* bootFile, int32_t baseAddress) {
    return ::BootFile(bootFile, baseAddress);
}
int32_t LinkedDevice::wrOptionInt(OptionDescriptor* d, int32_t* value) {
    return ::wrOptionInt(d, value);
}
int32_t LinkedDevice::rdOptionInt(OptionDescriptor* d, int32_t* value) {
    return ::rdOptionInt(d, value);
}
int32_t LinkedDevice::rdOptionDbl(OptionDescriptor* d, double* value) {
    return ::rdOptionDbl(d, value);
}
int32_t LinkedDevice::rdScannerBuffer(void* buffer, int32_t capacity) {
    return ::rdScannerBuffer(buffer, capacity);
}
int32_t LinkedDevice::SendReqScannerBuffer(void* buffer, int32_t capacity) {
    return ::SendReqScannerBuffer(buffer, capacity);
}
int32_t LinkedDevice::CleanServiceUsers() {
    return ::CleanServiceUsers();
}

BoardDescriptionFile LinkedDevice::Description() {
    if (description_) return *description_;
    // Set before the lookup, so a failed dladdr still caches an empty result and is not tried
    // again.
    description_ = BoardDescriptionFile{};
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&::CleanServiceUsers), &info) == 0 || !info.dli_fname)
        return *description_;
    // Beside the path the loader took first: an installed board is a link chosen among others,
    // and its description a link beside it. Then beside the file itself.
    description_ = ReadBoardDescriptionBeside(info.dli_fname);
    char resolved[PATH_MAX];
    // Falls back only when the first place had no file at all; an unusable file there keeps its
    // problem as the answer.
    if (!description_->description && description_->problem.empty() &&
        realpath(info.dli_fname, resolved)) {
        BoardDescriptionFile real = ReadBoardDescriptionBeside(resolved);
        if (real.description || !real.problem.empty()) description_ = real;
    }
    return *description_;
}
