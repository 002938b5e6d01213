// HDF5: one 2-D float64 dataset "records" (a row per record, a column per lane), chunked and
// compressed, grown as rows come; its string attributes "columns" and "units" name the columns.
// The chunks are packed here, on all cores, exactly as the dataset's own filters (shuffle, then
// deflate) would, and handed to the library whole: any reader opens them with the standard
// filters, and the library's single-threaded filter pipeline is left out of the writing.
#include <fcntl.h>
#include <hdf5.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>

#include "platform/atomicoutput.h"
#include "platform/writebehind.h"
#include "scan/datatxt.h"
#include "viewer/chunkpacker.h"
#include "viewer/recordexport.h"

namespace {

// A chunk is one column of this many rows (512 KiB): a lane's bytes together compress better
// than rows of mixed lanes, and its noisy low bytes can be told from its smooth high ones.
constexpr hsize_t kChunkRows = 65536;

// The library's own error stack is not for users: its calls' results are checked here instead.
// Before the library's first call: its errors are ours to say, and it keeps no shutdown of its
// own at exit. That shutdown closes what is still open, and a file whose writes failed (a full
// disk, a file-size limit, where even the discarded file's writes fail) it cannot close: it
// crashed there. Every file that succeeds is closed before it is renamed into place.
void PrepareLibrary() {
    H5dont_atexit();
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

bool WriteStrings(hid_t dataset, const char* name, const std::vector<std::string>& values) {
    std::vector<const char*> texts;
    for (const std::string& v : values) texts.push_back(v.c_str());
    const hsize_t n = texts.size();
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, H5T_VARIABLE);
    H5Tset_cset(type, H5T_CSET_UTF8);
    const hid_t space = H5Screate_simple(1, &n, nullptr);
    const hid_t attr = H5Acreate2(dataset, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
    const bool ok = attr >= 0 && H5Awrite(attr, type, texts.data()) >= 0;
    if (attr >= 0) H5Aclose(attr);
    H5Sclose(space);
    H5Tclose(type);
    return ok;
}

class H5Export final : public RecordExport {
  public:
    H5Export(std::string path, std::size_t columns) : path_(std::move(path)), columns_(columns) {}
    ~H5Export() override { Discard(); }

    bool Open(const std::vector<std::string>& names, const std::vector<std::string>& units) {
        // The output made first: the reason it cannot be, which the library does not give.
        std::string why;
        if (!output_.Open(path_, why)) {
            error_ = why;
            return false;
        }
        if (output_.Direct()) return Fail("HDF5 needs a regular file (it seeks and rewrites)");
        ::close(output_.Fd());
        output_.ReleaseFd();
        PrepareLibrary();
        // Closing the file closes what is still open in it: a dataset whose close failed must
        // not keep the file half-open for the library's shutdown at exit.
        const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
        H5Pset_fclose_degree(access, H5F_CLOSE_STRONG);
        file_ = H5Fcreate(output_.WritePath().c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access);
        H5Pclose(access);
        if (file_ < 0) return Fail("the HDF5 file could not be created");
        const hsize_t dims[2] = {0, columns_};
        const hsize_t maxDims[2] = {H5S_UNLIMITED, columns_};
        const hsize_t chunk[2] = {kChunkRows, 1};
        const hid_t space = H5Screate_simple(2, dims, maxDims);
        const hid_t props = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(props, 2, chunk);
        H5Pset_shuffle(props);
        H5Pset_deflate(props, 1);
        dataset_ =
            H5Dcreate2(file_, "records", H5T_IEEE_F64LE, space, H5P_DEFAULT, props, H5P_DEFAULT);
        H5Pclose(props);
        H5Sclose(space);
        if (dataset_ < 0) return Fail("the dataset could not be created");
        if (!WriteStrings(dataset_, "columns", names) || !WriteStrings(dataset_, "units", units))
            return Fail("the column names could not be written");
        return true;
    }

    bool Write(const LineBlock& b, int64_t first, int64_t n) override {
        // A row holds the columns named: the log's, then any derived lanes.
        const auto stride = static_cast<int64_t>(columns_);
        const double* row = b.rows.data() + first * stride;
        while (n > 0) {
            const auto take = static_cast<int64_t>(
                std::min<hsize_t>(kChunkRows - filled_, static_cast<hsize_t>(n)));
            for (std::size_t c = 0; c < columns_; ++c) {
                double* column = reinterpret_cast<double*>(chunks_[c].data()) + filled_;
                for (int64_t k = 0; k < take; ++k) column[k] = row[k * stride + c];
            }
            row += take * stride;
            n -= take;
            filled_ += static_cast<hsize_t>(take);
            rows_ += static_cast<hsize_t>(take);
            if (filled_ == kChunkRows && !PutChunks()) return false;
        }
        // Whatever is packed already goes out, so that the chunks do not pile up.
        while (packer_->OldestReady())
            if (!WriteOldest()) return false;
        return true;
    }

    bool Finish() override {
        errno = 0;
        // The last chunk is whole in the file, as the library writes one: its rows beyond the
        // dataset's end are zeros no reader sees.
        if (filled_ > 0) {
            for (auto& chunk : chunks_)
                std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(filled_ * sizeof(double)),
                          chunk.end(), 0);
            if (!PutChunks()) return false;
        }
        while (packer_->Pending() > 0)
            if (!WriteOldest()) return false;
        // A flush of the library's caches that fails half-way leaves it unable to ever close
        // the file (it then crashes at exit): the room for that flush is reserved first, and
        // where there is none the file is dropped before anything is flushed.
        if (!ReserveRoom()) return Fail(std::strerror(errno));
        if (H5Fflush(file_, H5F_SCOPE_GLOBAL) < 0 || !Close()) return Fail(WriteReason());
        std::string why;
        if (!output_.Commit(why)) {
            error_ = why;
            return false;
        }
        return true;
    }

  private:
    // The rows filled so far, a chunk per column.
    bool PutChunks() {
        for (std::size_t c = 0; c < columns_; ++c) {
            while (!packer_->Room())
                if (!WriteOldest()) return false;
            std::vector<unsigned char> next = packer_->Spare();
            next.resize(kChunkRows * sizeof(double));
            packer_->Put(std::exchange(chunks_[c], std::move(next)));
            places_.push_back({rows_ - filled_, c});
        }
        filled_ = 0;
        return true;
    }

    // The oldest chunk put, packed, into the file at its place; the dataset grown to the rows
    // received first, as a chunk may only be written inside the dataset's extent.
    bool WriteOldest() {
        if (!packer_->Take(packed_)) return Fail("a chunk could not be compressed");
        errno = 0;
        if (rows_ != extent_) {
            const hsize_t grown[2] = {rows_, columns_};
            if (H5Dset_extent(dataset_, grown) < 0) return Fail(WriteReason());
            extent_ = rows_;
        }
        const std::array<hsize_t, 2> offset = places_.front();
        places_.pop_front();
        if (H5Dwrite_chunk(dataset_, H5P_DEFAULT, 0, offset.data(), packed_.size(),
                           packed_.data()) < 0)
            return Fail(WriteReason());
        void* handle = nullptr;
        if (H5Fget_vfd_handle(file_, H5P_DEFAULT, &handle) >= 0 && handle)
            behind_.Wrote(*static_cast<int*>(handle), static_cast<int64_t>(packed_.size()));
        return true;
    }

    // The file's size and room for the chunk cache and the metadata beyond it, allocated
    // without changing the size. A file system that cannot reserve is trusted as it is.
    bool ReserveRoom() {
        constexpr hsize_t kCacheRoom = hsize_t{2}
                                       << 20;  // the 1 MiB chunk cache, a chunk, metadata
        hsize_t size = 0;
        void* handle = nullptr;
        if (H5Fget_filesize(file_, &size) < 0 ||
            H5Fget_vfd_handle(file_, H5P_DEFAULT, &handle) < 0 || !handle)
            return true;
        const int fd = *static_cast<int*>(handle);
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size + kCacheRoom)) == 0)
            return true;
        return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
    }
    static std::string WriteReason() {
        return errno != 0 ? std::strerror(errno) : "the HDF5 file could not be written";
    }
    bool Fail(const std::string& why) {
        error_ = path_ + ": " + why;
        Discard();
        return false;
    }
    // A file that failed is dropped: the library's writes go to memory from here on, so that
    // closing (which flushes its caches) succeeds and leaves no half-closed file for the
    // library's shutdown at exit to trip on; then the temporary is removed.
    void Discard() {
        packer_.reset();
        if (file_ >= 0) {
            void* handle = nullptr;
            const int sink = ::memfd_create("discarded-h5", MFD_CLOEXEC);
            if (sink >= 0 && H5Fget_vfd_handle(file_, H5P_DEFAULT, &handle) >= 0 && handle)
                ::dup2(sink, *static_cast<int*>(handle));
            if (sink >= 0) ::close(sink);
            Close();
        }
        output_.Abandon();
    }
    bool Close() {
        bool ok = true;
        if (dataset_ >= 0) ok = H5Dclose(dataset_) >= 0 && ok;
        if (file_ >= 0) ok = H5Fclose(file_) >= 0 && ok;
        dataset_ = file_ = -1;
        return ok;
    }

    std::string path_;
    AtomicOutput output_;
    WriteBehind behind_;
    hsize_t columns_;
    hid_t file_ = -1;
    hid_t dataset_ = -1;
    hsize_t rows_ = 0;                           // received
    hsize_t extent_ = 0;                         // the dataset's rows in the file
    std::deque<std::array<hsize_t, 2>> places_;  // of the chunks put, in order
    hsize_t filled_ = 0;                         // rows of the chunks being filled
    std::vector<std::vector<unsigned char>> chunks_ = std::vector<std::vector<unsigned char>>(
        columns_, std::vector<unsigned char>(kChunkRows * sizeof(double)));
    std::vector<unsigned char> packed_;  // the chunk being written
    std::unique_ptr<ChunkPacker> packer_ =
        std::make_unique<ChunkPacker>(kChunkRows, sizeof(double));
};

}  // namespace

std::unique_ptr<RecordExport> OpenH5Export(const std::string& path,
                                           const std::vector<std::string>& columns,
                                           const std::vector<std::string>& units,
                                           std::string& error) {
    auto out = std::make_unique<H5Export>(path, columns.size());
    if (!out->Open(columns, units)) {
        error = out->Error();
        return nullptr;
    }
    return out;
}
