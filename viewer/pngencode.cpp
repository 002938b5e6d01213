/*
 * Turns 32-bit pixel rows into complete PNG bytes held in memory. EncodePng filters each row with
 * PNG's Sub filter into one buffer, compresses that buffer as a single zlib stream with
 * libdeflate, and then appends the signature and the IHDR, IDAT and IEND chunks, each framed by
 * PutChunk with its length and CRC. An empty result stands for every failure.
 */
#include "viewer/pngencode.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

void PutBig32(std::string& out, uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(b, 4);
}

// Length, type, data, and the CRC of type and data.
void PutChunk(std::string& out, const char* type, const void* data, std::size_t size) {
    PutBig32(out, static_cast<uint32_t>(size));
    // `at` marks where the type starts, because the CRC covers type and data but not the length
    // written before them.
    const std::size_t at = out.size();
    out.append(type, 4);
    if (size > 0) out.append(static_cast<const char*>(data), size);
    PutBig32(out, libdeflate_crc32(0, out.data() + at, size + 4));
}

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

std::string EncodePng(const uint32_t* pixels, int width, int height, std::size_t stride) {
    if (width <= 0 || height <= 0) return {};
    // Each row: the filter type (1, "Sub"), then its bytes less the pixel to their left.
    const std::size_t rowBytes = 1 + 3 * static_cast<std::size_t>(width);
    // Width 3 gives rows of 1 + 9 = 10 bytes, since no alpha byte is stored.
    std::vector<unsigned char> raw(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const unsigned char*>(pixels) + static_cast<std::size_t>(y) * stride);
        unsigned char* out = raw.data() + static_cast<std::size_t>(y) * rowBytes;
        *out++ = 1;
        // The first pixel of a row is diffed against 0, so it is stored unchanged.
        uint32_t left = 0;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            // Only the low byte of each difference is kept, which is the channel difference mod
            // 256: red 0x10 after red 0x30 stores 0xE0, and a decoder adding 0x30 gets 0x10 back.
            // Bits 24 to 31 are never taken.
            out[0] = static_cast<unsigned char>((p >> 16) - (left >> 16));
            out[1] = static_cast<unsigned char>((p >> 8) - (left >> 8));
            out[2] = static_cast<unsigned char>(p - left);
            out += 3;
            left = p;
        }
    }
    // Level 1 is libdeflate's fastest; the deleter frees the compressor on every return below.
    const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
        libdeflate_alloc_compressor(1));
    if (!compressor) return {};
    std::vector<unsigned char> packed(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
    const std::size_t packedBytes = libdeflate_zlib_compress(
        compressor.get(), raw.data(), raw.size(), packed.data(), packed.size());
    if (packedBytes == 0) return {};

    std::string png("\x89PNG\r\n\x1a\n", 8);
    unsigned char header[13];
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    const unsigned char size[8] = {
        static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16),
        static_cast<unsigned char>(w >> 8),  static_cast<unsigned char>(w),
        static_cast<unsigned char>(h >> 24), static_cast<unsigned char>(h >> 16),
        static_cast<unsigned char>(h >> 8),  static_cast<unsigned char>(h)};
    std::memcpy(header, size, 8);
    header[8] = 8;   // bits per sample
    header[9] = 2;   // RGB
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering
    header[12] = 0;  // not interlaced
    PutChunk(png, "IHDR", header, sizeof header);
    PutChunk(png, "IDAT", packed.data(), packedBytes);
    PutChunk(png, "IEND", nullptr, 0);
    return png;
}
