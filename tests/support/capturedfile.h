// A FILE* whose bytes a test can read back (open_memstream).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// open_memstream updates data_ and size_ only on fflush or fclose, so Text flushes first; the
// destructor closes before freeing the buffer, and copies are deleted so no two owners close or
// free it twice.
class CapturedFile {
  public:
    CapturedFile() : file_(open_memstream(&data_, &size_)) {}
    ~CapturedFile() {
        std::fclose(file_);
        std::free(data_);
    }
    CapturedFile(const CapturedFile&) = delete;
    CapturedFile& operator=(const CapturedFile&) = delete;

    std::FILE* File() { return file_; }
    std::string Text() {
        std::fflush(file_);
        return std::string(data_, size_);
    }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};
