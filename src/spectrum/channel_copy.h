#pragma once
// Copies of channel arrays (counts, energy tables, working spectra). They are 4 KiB and more,
// and two arrays allocated one after the other lie as the C library's copy is slowest with:
// these take copyBytes (platform/byte_copy.h).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zev {

// n values from src to dst; the ranges do not overlap, or are the same range.
void copyChannels(int32_t* dst, const int32_t* src, std::size_t n);
void copyChannels(float* dst, const float* src, std::size_t n);

// dst := src, as the vector's own assignment leaves it.
template <class T>
void assignChannels(std::vector<T>& dst, const std::vector<T>& src) {
    if (&dst == &src) return;
    dst.resize(src.size());
    copyChannels(dst.data(), src.data(), src.size());
}

}  // namespace zev
