// Big-endian integers, as every MP4 field is stored.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/boxes/payload_bytes.h"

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
    // The shifts run 24, 16, 8, 0, so 0x61415254 is stored as 61 41 52 54.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
inline void writeU64(uint8_t* p, uint64_t v) {
    writeU32(p, uint32_t(v >> 32));
    writeU32(p + 4, uint32_t(v));
}

namespace detail {

// Appends the low `bytes` bytes of v, most significant first.
template <typename Bytes>
void appendBigEndian(Bytes& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace detail

// For both kinds of byte vector: a payload's and a plain one.
inline void appendU8(std::vector<uint8_t>& out, uint8_t v) {
    out.push_back(v);
}
inline void appendU8(PayloadBytes& out, uint8_t v) {
    out.push_back(v);
}
inline void appendU16(std::vector<uint8_t>& out, uint16_t v) {
    detail::appendBigEndian(out, v, 2);
}
inline void appendU16(PayloadBytes& out, uint16_t v) {
    detail::appendBigEndian(out, v, 2);
}
inline void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    detail::appendBigEndian(out, v, 4);
}
inline void appendU32(PayloadBytes& out, uint32_t v) {
    detail::appendBigEndian(out, v, 4);
}
inline void appendU64(std::vector<uint8_t>& out, uint64_t v) {
    detail::appendBigEndian(out, v, 8);
}
inline void appendU64(PayloadBytes& out, uint64_t v) {
    detail::appendBigEndian(out, v, 8);
}

}  // namespace zel::mp4
