// What the benchmarks share: records written in place, and a private temporary folder.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "scan/scanrecord.h"

// `count` records of 72 bytes from `first`: sequence numbers from `firstSequence`, and reading i
// of record k given by reading(k, i), called in record order.
template <class Reading>
void FillRecords(unsigned char* first, int32_t count, int32_t firstSequence, Reading&& reading) {
    for (int32_t k = 0; k < count; ++k) {
        unsigned char* r = first + static_cast<std::size_t>(k) * kRecordBytes;
        const int32_t sequence = firstSequence + k;
        std::memcpy(r, &sequence, 4);
        for (int i = 0; i < 8; ++i) {
            const double v = reading(k, i);
            std::memcpy(r + 4 + 8 * i, &v, 8);
        }
    }
}

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it; Path() is empty when
// none could be made.
class BenchFolder {
  public:
    explicit BenchFolder(const char* name) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~BenchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};
