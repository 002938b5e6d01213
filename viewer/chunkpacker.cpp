#include "viewer/chunkpacker.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>

namespace {

// The fastest level: doubles of a few significant digits, shuffled, still shrink to about a
// third, and the packing keeps up with the reading.
constexpr int kLevel = 1;

}  // namespace

ChunkPacker::ChunkPacker(std::size_t elements, std::size_t elementBytes, int threads)
    : elements_(elements), elementBytes_(elementBytes) {
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    inFlight_ = 2 * static_cast<std::size_t>(threads);
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

ChunkPacker::~ChunkPacker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_) t.join();
}

bool ChunkPacker::Room() const {
    std::lock_guard lock(mutex_);
    return jobs_.size() < inFlight_;
}

std::size_t ChunkPacker::Pending() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

bool ChunkPacker::OldestReady() const {
    std::lock_guard lock(mutex_);
    return !jobs_.empty() && jobs_.front()->done;
}

void ChunkPacker::Put(std::vector<unsigned char> chunk) {
    auto job = std::make_shared<Job>();
    job->in = std::move(chunk);
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            job->out = std::move(spare_.back());
            spare_.pop_back();
        }
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

bool ChunkPacker::Take(std::vector<unsigned char>& packed) {
    std::shared_ptr<Job> job;
    {
        std::unique_lock lock(mutex_);
        if (jobs_.empty()) return false;
        job = jobs_.front();
        changed_.wait(lock, [&] { return job->done; });
        jobs_.pop_front();
    }
    changed_.notify_all();
    packed.swap(job->out);
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(job->out));
    return job->ok;
}

std::vector<unsigned char> ChunkPacker::Spare() {
    std::vector<unsigned char> buffer;
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
        buffer = std::move(spare_.back());
        spare_.pop_back();
    }
    buffer.clear();
    return buffer;
}

namespace {

// Whether deflate would shrink a byte plane by less than a fifth, as it shrinks a sample of it:
// the low bytes of measured values are noise, and searching them for matches costs most of the
// time for little of the size.
bool BarelyShrinks(const unsigned char* plane, std::size_t n, libdeflate_compressor* compressor,
                   std::vector<unsigned char>& scratch) {
    constexpr std::size_t kSample = 4096;
    const std::size_t sample = std::min(n, kSample);
    scratch.resize(libdeflate_deflate_compress_bound(compressor, sample));
    const std::size_t packed =
        libdeflate_deflate_compress(compressor, plane, sample, scratch.data(), scratch.size());
    return packed == 0 || packed * 5 >= sample * 4;
}

void PutStoredBlock(std::vector<unsigned char>& out, const unsigned char* p, std::size_t n,
                    bool last) {
    const auto len = static_cast<uint16_t>(n), nlen = static_cast<uint16_t>(~len);
    const unsigned char head[5] = {
        static_cast<unsigned char>(last ? 1 : 0), static_cast<unsigned char>(len),
        static_cast<unsigned char>(len >> 8), static_cast<unsigned char>(nlen),
        static_cast<unsigned char>(nlen >> 8)};
    out.insert(out.end(), head, head + 5);
    out.insert(out.end(), p, p + n);
}

}  // namespace

bool ChunkPacker::Pack(const unsigned char* chunk, std::size_t elements, std::size_t elementBytes,
                       std::vector<unsigned char>& shuffled, std::vector<unsigned char>& packed,
                       libdeflate_compressor* compressor) {
    // The shuffle filter's layout: byte b of every element, then byte b + 1 of every element.
    const std::size_t bytes = elements * elementBytes;
    shuffled.resize(bytes);
    for (std::size_t b = 0; b < elementBytes; ++b) {
        unsigned char* out = shuffled.data() + b * elements;
        const unsigned char* in = chunk + b;
        for (std::size_t i = 0; i < elements; ++i) out[i] = in[i * elementBytes];
    }
    // A zlib stream (what the deflate filter reads): the leading planes that barely shrink go in
    // stored blocks, as deflate itself keeps what it cannot compress; the rest is compressed.
    // Deflate's blocks simply follow each other.
    std::size_t stored = 0;  // leading planes stored
    while (stored < elementBytes &&
           BarelyShrinks(shuffled.data() + stored * elements, elements, compressor, packed))
        ++stored;
    packed.clear();
    packed.reserve(bytes + bytes / 64 + 64);
    packed.push_back(0x78);  // deflate, 32 KiB window
    packed.push_back(0x01);  // fastest; no dictionary
    // A stored block holds at most 65,535 bytes.
    const unsigned char* plain = shuffled.data();
    for (std::size_t left = stored * elements; left > 0;) {
        const std::size_t n = std::min<std::size_t>(left, 65535);
        PutStoredBlock(packed, plain, n, stored == elementBytes && n == left);
        plain += n;
        left -= n;
    }
    if (stored < elementBytes) {
        const std::size_t rest = bytes - stored * elements;
        const std::size_t at = packed.size();
        packed.resize(at + libdeflate_deflate_compress_bound(compressor, rest));
        const std::size_t n =
            libdeflate_deflate_compress(compressor, shuffled.data() + stored * elements, rest,
                                        packed.data() + at, packed.size() - at);
        if (n == 0) return false;
        packed.resize(at + n);
    }
    const uint32_t sum = libdeflate_adler32(1, shuffled.data(), bytes);
    const unsigned char tail[4] = {
        static_cast<unsigned char>(sum >> 24), static_cast<unsigned char>(sum >> 16),
        static_cast<unsigned char>(sum >> 8), static_cast<unsigned char>(sum)};
    packed.insert(packed.end(), tail, tail + 4);
    return true;
}

void ChunkPacker::Work() {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(kLevel);
    std::vector<unsigned char> shuffled;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                return stop_ || std::any_of(jobs_.begin(), jobs_.end(),
                                            [](const auto& j) { return !j->claimed; });
            });
            if (stop_) break;
            for (const auto& j : jobs_)
                if (!j->claimed) {
                    job = j;
                    break;
                }
            job->claimed = true;
        }
        const bool ok =
            compressor && job->in.size() == elements_ * elementBytes_ &&
            Pack(job->in.data(), elements_, elementBytes_, shuffled, job->out, compressor);
        {
            std::lock_guard lock(mutex_);
            job->ok = ok;
            job->done = true;
            spare_.push_back(std::move(job->in));
        }
        changed_.notify_all();
    }
    libdeflate_free_compressor(compressor);
}
