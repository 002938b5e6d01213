// CSV: a header line of the column names (with the unit in brackets where one is given), then
// one line per record, comma-separated, the shortest text that reads back to the same double.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "viewer/recordexport.h"

namespace {

class CsvExport final : public RecordExport {
  public:
    CsvExport(std::FILE* f, std::string path, std::size_t columns)
        : file_(f), path_(std::move(path)), columns_(columns) {}
    ~CsvExport() override {
        if (file_) std::fclose(file_);
    }

    bool Put(const std::string& text) {
        if (std::fwrite(text.data(), 1, text.size(), file_) == text.size()) return true;
        error_ = path_ + ": " + std::strerror(errno);
        return false;
    }

    bool Write(const double* values, int64_t rows) override {
        std::string out;
        out.reserve(static_cast<std::size_t>(rows) * columns_ * 12);
        char number[32];
        for (int64_t r = 0; r < rows; ++r) {
            for (std::size_t c = 0; c < columns_; ++c) {
                if (c > 0) out += ',';
                const auto res = std::to_chars(number, number + sizeof number, *values++);
                out.append(number, res.ptr);
            }
            out += '\n';
        }
        return Put(out);
    }

    bool Finish() override {
        std::FILE* f = file_;
        file_ = nullptr;
        if (std::fflush(f) != 0 || std::ferror(f)) {
            error_ = path_ + ": " + std::strerror(errno);
            std::fclose(f);
            return false;
        }
        if (std::fclose(f) != 0) {
            error_ = path_ + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

  private:
    std::FILE* file_;
    std::string path_;
    std::size_t columns_;
};

}  // namespace

std::unique_ptr<RecordExport> OpenCsvExport(const std::string& path,
                                            const std::vector<std::string>& columns,
                                            const std::vector<std::string>& units,
                                            std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    auto out = std::make_unique<CsvExport>(f, path, columns.size());
    std::string header;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0) header += ',';
        header += columns[c];
        if (c < units.size() && !units[c].empty()) header += " [" + units[c] + "]";
    }
    if (!out->Put(header + "\n")) {
        error = out->Error();
        return nullptr;
    }
    return out;
}
