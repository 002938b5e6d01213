// Streams a log's lines into a file other tools open: CSV (".csv") or HDF5 (".h5"), chosen by
// the name's extension. Rows come in blocks; nothing is held but the current block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RecordExport {
  public:
    virtual ~RecordExport() = default;
    // `rows` records of the columns' count of doubles side by side; false on a write error.
    virtual bool Write(const double* values, int64_t rows) = 0;
    // Completes the file; false on a write error.
    virtual bool Finish() = 0;
    // Why the last call failed.
    const std::string& Error() const { return error_; }

  protected:
    std::string error_;
};

// The extension's format, or nullptr (with `error` set) for an unknown extension or a file that
// cannot be created. `units` may be empty strings.
std::unique_ptr<RecordExport> OpenRecordExport(const std::string& path,
                                               const std::vector<std::string>& columns,
                                               const std::vector<std::string>& units,
                                               std::string& error);
// Whether the name's extension is one of the formats.
bool IsExportName(const std::string& path);

std::unique_ptr<RecordExport> OpenCsvExport(const std::string& path,
                                            const std::vector<std::string>& columns,
                                            const std::vector<std::string>& units,
                                            std::string& error);
std::unique_ptr<RecordExport> OpenH5Export(const std::string& path,
                                           const std::vector<std::string>& columns,
                                           const std::vector<std::string>& units,
                                           std::string& error);
