// CSV: a header line of the column names (with the unit in brackets where one is given), then
// one line per record, comma-separated, the shortest text that reads back to the same double.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/atomicoutput.h"
#include "plot/csvexport.h"
#include "viewer/recordexport.h"

namespace {

class CsvExport final : public RecordExport {
  public:
    CsvExport(std::string path, std::size_t columns) : path_(std::move(path)), columns_(columns) {}

    bool Open(std::string& error) { return output_.Open(path_, error); }

    bool Put(const std::string& text) {
        const char* at = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(output_.Fd(), at, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error_ = path_ + ": " + std::strerror(n < 0 ? errno : ENOSPC);
                output_.Abandon();
                return false;
            }
            at += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    }

    bool Write(const double* values, int64_t rows) override {
        std::string out;
        out.reserve(static_cast<std::size_t>(rows) * columns_ * 12);
        for (int64_t r = 0; r < rows; ++r) {
            for (std::size_t c = 0; c < columns_; ++c) {
                if (c > 0) out += ',';
                AppendCsvNumber(out, *values++);
            }
            out += '\n';
        }
        return Put(out);
    }

    bool Finish() override { return output_.Commit(error_); }

  private:
    std::string path_;
    AtomicOutput output_;
    std::size_t columns_;
};

}  // namespace

std::unique_ptr<RecordExport> OpenCsvExport(const std::string& path,
                                            const std::vector<std::string>& columns,
                                            const std::vector<std::string>& units,
                                            std::string& error) {
    auto out = std::make_unique<CsvExport>(path, columns.size());
    if (!out->Open(error)) return nullptr;
    std::vector<std::string> header;
    for (std::size_t c = 0; c < columns.size(); ++c)
        header.push_back(c < units.size() && !units[c].empty() ? columns[c] + " [" + units[c] + "]"
                                                               : columns[c]);
    if (!out->Put(CsvHeaderLine(header))) {
        error = out->Error();
        return nullptr;
    }
    return out;
}
