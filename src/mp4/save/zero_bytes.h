// One static buffer of zeros for every write of cleared space, so that
// clearing or padding a large region needs no memory of its own (its pages
// are the system's shared zero page, since nothing ever writes them).
#pragma once

#include <cstdint>

namespace zel::mp4 {

constexpr uint64_t kZeroBytesSize = 1 << 20;

inline const uint8_t* zeroBytes() {
    static const uint8_t kZeros[kZeroBytesSize] = {};
    return kZeros;
}

}  // namespace zel::mp4
