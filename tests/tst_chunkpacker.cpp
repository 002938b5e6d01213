// HDF5 chunks packed on all cores: each comes out, in the order put, as a zlib stream of the
// shuffled bytes, whatever mix of stored and compressed blocks its bytes call for.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "viewer/chunkpacker.h"

namespace {

constexpr std::size_t kElements = 70'000;  // a plane longer than one stored block

// The chunk back from the stream: inflated, then unshuffled.
std::vector<unsigned char> Unpack(const std::vector<unsigned char>& packed) {
    std::vector<unsigned char> shuffled(kElements * 8), chunk(kElements * 8);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::size_t n = 0;
    const libdeflate_result r = libdeflate_zlib_decompress(d, packed.data(), packed.size(),
                                                           shuffled.data(), shuffled.size(), &n);
    libdeflate_free_decompressor(d);
    if (r != LIBDEFLATE_SUCCESS || n != shuffled.size()) return {};
    for (std::size_t i = 0; i < kElements; ++i)
        for (std::size_t b = 0; b < 8; ++b) chunk[i * 8 + b] = shuffled[b * kElements + i];
    return chunk;
}

std::vector<unsigned char> Chunk(const std::string& kind, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::vector<unsigned char> chunk(kElements * 8);
    for (std::size_t i = 0; i < kElements; ++i) {
        double v = 0;
        if (kind == "noise") {  // every byte random: all stored
            const uint64_t bits = rng();
            std::memcpy(&v, &bits, 8);
        } else if (kind == "measured") {  // noisy low bytes, smooth high ones
            v = std::round(std::normal_distribution<double>(0, 100)(rng) * 1000) / 1000;
        } else if (kind == "counter") {  // all compressed
            v = static_cast<double>(i);
        }
        std::memcpy(chunk.data() + i * 8, &v, 8);
    }
    return chunk;
}

TEST(ChunkPacker, ChunksComeBackInOrderAndWhole) {
    ChunkPacker packer(kElements, 8, 2);
    std::vector<std::vector<unsigned char>> put;
    std::size_t taken = 0;
    const char* kinds[] = {"noise", "measured", "counter", "zeros"};
    for (unsigned k = 0; k < 12; ++k) {
        const std::string kind = kinds[k % 4];
        put.push_back(Chunk(kind, k));
        while (!packer.Room()) {
            std::vector<unsigned char> packed;
            ASSERT_TRUE(packer.Take(packed));
            EXPECT_EQ(Unpack(packed), put[taken]) << "chunk " << taken;
            ++taken;
        }
        packer.Put(put.back());
    }
    for (; packer.Pending() > 0; ++taken) {
        std::vector<unsigned char> packed;
        ASSERT_TRUE(packer.Take(packed));
        EXPECT_EQ(Unpack(packed), put[taken]) << "chunk " << taken;
    }
    EXPECT_EQ(taken, put.size());
    std::vector<unsigned char> none;
    EXPECT_FALSE(packer.Take(none));
}

TEST(ChunkPacker, AChunkOfTheWrongSizeIsNotPacked) {
    ChunkPacker packer(kElements, 8, 1);
    packer.Put(std::vector<unsigned char>(10));
    std::vector<unsigned char> packed;
    EXPECT_FALSE(packer.Take(packed));
}

}  // namespace
