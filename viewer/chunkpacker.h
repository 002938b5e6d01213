// HDF5 chunks packed as the library's own shuffle and deflate filters would, on all cores:
// chunks go in in order, come out packed in the same order, and at most a few per core are in
// flight, so memory stays bounded whatever the number of chunks.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct libdeflate_compressor;

class ChunkPacker {
  public:
    // Chunks of `elements` values of `elementBytes` bytes; `threads` 0: one per core.
    ChunkPacker(std::size_t elements, std::size_t elementBytes, int threads = 0);
    ~ChunkPacker();
    ChunkPacker(const ChunkPacker&) = delete;
    ChunkPacker& operator=(const ChunkPacker&) = delete;

    // Whether another chunk can go in without waiting for the oldest to come out.
    bool Room() const;
    // Queues a whole chunk (elements x elementBytes bytes), taken over.
    void Put(std::vector<unsigned char> chunk);
    // An empty buffer for the next chunk, its room kept from one used before where there is one.
    std::vector<unsigned char> Spare();
    // Chunks put and not yet taken.
    std::size_t Pending() const;
    // Whether the oldest chunk is packed.
    bool OldestReady() const;
    // The oldest chunk, packed (a zlib stream of the shuffled bytes), waiting for it; false
    // when none is pending or it could not be packed.
    bool Take(std::vector<unsigned char>& packed);

    // The same packing in one call, for one chunk.
    static bool Pack(const unsigned char* chunk, std::size_t elements, std::size_t elementBytes,
                     std::vector<unsigned char>& shuffled, std::vector<unsigned char>& packed,
                     libdeflate_compressor* compressor);

  private:
    struct Job {
        std::vector<unsigned char> in, out;
        bool claimed = false, done = false, ok = false;
    };
    void Work();

    const std::size_t elements_, elementBytes_;
    std::size_t inFlight_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Job>> jobs_;
    std::vector<std::vector<unsigned char>> spare_;  // buffers to use again: no page faults
    bool stop_ = false;
    std::vector<std::thread> workers_;
};
