// A board that is not ours: the simulated board behind other status bits and without a
// description, so that no test of the program rests on our own board's conventions. Only the
// bit of value 4 (recording), which every board library shares, keeps its place; our board's
// clean recording (links committed, running: 0x05) reads 0x14 here.
#pragma once

#include <cstdint>

#include "device/device.h"
#include "device/options.h"

// The simulated board's status word as the other board reports it.
constexpr int32_t OtherBoardStatus(int32_t ours) {
    struct Move {
        int32_t from, to;
    };
    constexpr Move kMoves[] = {
        {0x01, 0x10},   // links committed
        {0x02, 0x100},  // waiting for the strobe
        {0x04, 0x04},   // recording
        {0x08, 0x200},  // record limit reached
        {0x10, 0x400},  // spool overflow
        {0x20, 0x800},  // records waiting
    };
    int32_t theirs = 0;
    for (const Move& m : kMoves)
        if ((ours & m.from) != 0) theirs |= m.to;
    return theirs;
}
static_assert(OtherBoardStatus(0x05) == 0x14 && OtherBoardStatus(0x10) == 0x400);

// Forwards to a Device, renumbering the status word; it ships no description.
class OtherBoard final : public Device {
  public:
    explicit OtherBoard(Device& inner) : inner_(inner) {}

    int32_t InitMcuSystem3(void* a, void* b, int32_t base, const char* file,
                           int32_t* out) override {
        return inner_.InitMcuSystem3(a, b, base, file, out);
    }
    int32_t BootFile(const char* file, int32_t base) override {
        return inner_.BootFile(file, base);
    }
    int32_t wrOptionInt(OptionDescriptor* d, int32_t* v) override {
        return inner_.wrOptionInt(d, v);
    }
    int32_t rdOptionInt(OptionDescriptor* d, int32_t* v) override {
        const int32_t r = inner_.rdOptionInt(d, v);
        static const OptionTable kTable;
        const OptionDescriptor& status = kTable[optScanStatus];
        if (d && v && d->group == status.group && d->index == status.index &&
            d->subIndex == status.subIndex)
            *v = OtherBoardStatus(*v);
        return r;
    }
    int32_t rdOptionDbl(OptionDescriptor* d, double* v) override {
        return inner_.rdOptionDbl(d, v);
    }
    int32_t rdScannerBuffer(void* buffer, int32_t capacity) override {
        return inner_.rdScannerBuffer(buffer, capacity);
    }
    int32_t SendReqScannerBuffer(void* buffer, int32_t capacity) override {
        return inner_.SendReqScannerBuffer(buffer, capacity);
    }
    int32_t CleanServiceUsers() override { return inner_.CleanServiceUsers(); }

  private:
    Device& inner_;
};
