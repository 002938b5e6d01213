/*
 * Wraps a RecordExport so that each block it writes carries the derived lanes after the log's
 * columns. Write asks MathColumns for the widened rows, copies them into its own LineBlock, and
 * rebuilds the block's ready-made text lines with the derived values appended. It then hands that
 * block to the inner export; Prepare and Finish pass through, and the inner export's Error is
 * copied after each call. Rows carries the derived lanes' state, so blocks must be written in file
 * order.
 */
#include "viewer/mathexport.h"

#include <charconv>
#include <cstring>

namespace {

// The most a value takes as to_chars writes it, and its comma.
constexpr std::size_t kNumberRoom = 25;

class DerivedLaneExport final : public RecordExport {
  public:
    DerivedLaneExport(std::unique_ptr<RecordExport> inner, MathColumns& columns)
        : inner_(std::move(inner)), columns_(columns) {}

    std::function<void(const char*, LineBlock&)> Prepare() const override {
        return inner_->Prepare();
    }

    bool Write(const LineBlock& b, int64_t first, int64_t n) override {
        if (n <= 0) return true;
        const int stride = columns_.Columns();
        const double* rows = columns_.Rows(b, first, n);
        wide_.lines = n;
        // Rows' result is valid only until the next call, so it is copied into wide_ before the
        // inner export reads it.
        wide_.rows.assign(rows, rows + n * stride);
        wide_.madeEnds.clear();
        if (!b.madeEnds.empty()) {
            // Each made line, its line end moved after the derived values.
            const std::size_t from =
                first > 0 ? b.madeEnds[static_cast<std::size_t>(first - 1)] : 0;
            const std::size_t to = b.madeEnds[static_cast<std::size_t>(first + n - 1)];
            // Room for the copied text plus kNumberRoom per derived value; for 2 lines of 50 bytes
            // and 2 derived lanes that is 100 + 2 * 2 * 25 = 200 bytes.
            const std::size_t room =
                to - from + static_cast<std::size_t>(n * (stride - kDataTxtColumns)) * kNumberRoom;
            if (wide_.made.size() < room) wide_.made.resize(room);
            char* out = wide_.made.data();
            std::size_t begin = from;
            for (int64_t line = 0; line < n; ++line) {
                const std::size_t end = b.madeEnds[static_cast<std::size_t>(first + line)];
                std::memcpy(out, b.made.data() + begin, end - begin - 1);  // without its "\n"
                out += end - begin - 1;
                for (int c = kDataTxtColumns; c < stride; ++c) {
                    *out++ = ',';
                    // Each derived value is written after a comma as the shortest text that reads
                    // back to it, and the newline is restored after the last value.
                    out = std::to_chars(out, out + kNumberRoom, rows[line * stride + c]).ptr;
                }
                *out++ = '\n';
                wide_.madeEnds.push_back(static_cast<uint32_t>(out - wide_.made.data()));
                begin = end;
            }
        }
        const bool ok = inner_->Write(wide_, 0, n);
        error_ = inner_->Error();
        return ok;
    }

    bool Finish() override {
        const bool ok = inner_->Finish();
        error_ = inner_->Error();
        return ok;
    }

  private:
    std::unique_ptr<RecordExport> inner_;
    MathColumns& columns_;
    LineBlock wide_;
};

}  // namespace

std::unique_ptr<RecordExport> WithDerivedLanes(std::unique_ptr<RecordExport> inner,
                                               MathColumns& columns) {
    // With no derived lanes the inner export is returned unwrapped, so no block is copied.
    if (columns.Columns() == kDataTxtColumns) return inner;
    return std::make_unique<DerivedLaneExport>(std::move(inner), columns);
}
