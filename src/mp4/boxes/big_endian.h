// Big-endian integers, as every MP4 field is stored.
#pragma once

#include <cstdint>
#include <vector>

namespace zel::mp4 {

// The largest value a 32-bit field holds: a box size, an offset in `stco`.
constexpr uint64_t kMax32 = 0xFFFFFFFFull;

inline uint16_t readU16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t readU32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t readU64(const uint8_t* p) {
    return (uint64_t(readU32(p)) << 32) | readU32(p + 4);
}

inline void writeU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void writeU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
inline void writeU64(uint8_t* p, uint64_t v) {
    writeU32(p, uint32_t(v >> 32));
    writeU32(p + 4, uint32_t(v));
}

// For any vector of bytes, whatever its allocator.
template <typename Bytes>
void appendU8(Bytes& out, uint8_t v) {
    out.push_back(v);
}
template <typename Bytes>
void appendU16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
template <typename Bytes>
void appendU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (24 - 8 * i)));
}
template <typename Bytes>
void appendU64(Bytes& out, uint64_t v) {
    appendU32(out, uint32_t(v >> 32));
    appendU32(out, uint32_t(v));
}

}  // namespace zel::mp4
