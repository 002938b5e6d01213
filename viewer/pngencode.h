// A picture as PNG bytes: 8-bit RGB, each row filtered by its left neighbour and the whole
// compressed at the fastest level. A plot is large flat areas and thin lines, so that costs a
// few per cent of size against the slowest level and is many times faster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// `pixels`: height rows of width 0xAARRGGBB words (alpha ignored), `stride` bytes apart. Empty
// when the picture is empty or memory runs out.
std::string EncodePng(const uint32_t* pixels, int width, int height, std::size_t stride);
