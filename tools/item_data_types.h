// The well-known data types of an iTunes item's `data` box, by their code.
#pragma once

#include <cstdint>

namespace zel::tool {

constexpr uint32_t kImplicitType = 0;
constexpr uint32_t kUtf8Type = 1;
constexpr uint32_t kUtf16Type = 2;
constexpr uint32_t kSortUtf8Type = 4;
constexpr uint32_t kJpegType = 13;
constexpr uint32_t kPngType = 14;
constexpr uint32_t kDateTimeType = 17;
constexpr uint32_t kIntegerType = 21;
constexpr uint32_t kUnsignedType = 22;
constexpr uint32_t kBmpType = 27;

}  // namespace zel::tool
