// Streams a log's lines into a file other tools open: CSV (".csv") or HDF5 (".h5"), chosen by
// the name's extension. Rows come in blocks; nothing is held but the current block.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logtext/lineblock.h"

class RecordExport {
  public:
    virtual ~RecordExport() = default;
    // Work for the reading cores on each block before it is written (a text format's lines);
    // none by default.
    virtual std::function<void(const char* text, LineBlock& block)> Prepare() const { return {}; }
    // Lines [first, first + n) of a block (prepared where Prepare gives work); false on a write
    // error.
    virtual bool Write(const LineBlock& block, int64_t first, int64_t n) = 0;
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
