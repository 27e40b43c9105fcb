#pragma once
// Copies of a few KiB and more. The C library copies them with one string instruction, which
// some processors run many times slower when the destination lies a little above the source
// modulo 4 KiB, as two blocks allocated one after the other do; these copies take a plain
// vector loop instead, the same bytes in the same places.
#include <cstddef>
#include <string>
#include <string_view>

namespace zev {

// n bytes from src to dst; the ranges do not overlap, or are the same range.
void copyBytes(void* dst, const void* src, std::size_t n);

// out += s, by copyBytes.
void appendBytes(std::string& out, std::string_view s);

}  // namespace zev
