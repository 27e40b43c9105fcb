/*
 * Turns element counts of int32_t and float arrays into byte counts for copyBytes.
 */
#include "spectrum/channel_copy.h"

#include "platform/byte_copy.h"

namespace zev {

void copyChannels(int32_t* dst, const int32_t* src, std::size_t n) {
    copyBytes(dst, src, n * sizeof(int32_t));
}

void copyChannels(float* dst, const float* src, std::size_t n) {
    copyBytes(dst, src, n * sizeof(float));
}

}  // namespace zev
