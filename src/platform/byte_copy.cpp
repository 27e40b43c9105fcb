/*
 * Copies memory in 64-byte blocks with unaligned SSE2 loads and stores where available, leaving
 * the remainder to memcpy; appendBytes grows a string and fills the new part this way.
 */
#include "platform/byte_copy.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zev {

void copyBytes(void* dst, const void* src, std::size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    if (d == s) return;
    // For 200 bytes the vector loop takes 192 and memcpy the last 8. Without SSE2 this stays 0 and
    // memcpy takes all.
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 48), e);
    }
#endif
    // The rest is short enough for the library's vector path.
    if (i < n) std::memcpy(d + i, s + i, n - i);
}

void appendBytes(std::string& out, std::string_view s) {
    const std::size_t at = out.size();
    // May reallocate, so s must not point into out.
    out.resize(at + s.size());
    copyBytes(out.data() + at, s.data(), s.size());
}

}  // namespace zev
