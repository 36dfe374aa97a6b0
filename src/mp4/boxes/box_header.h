// Box headers: a 32-bit size and a type, or size 1, the type and a 64-bit
// size. Sizes count the whole box, header included.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/boxes/big_endian.h"
#include "mp4/boxes/four_cc.h"

namespace zel::mp4 {

struct BoxHeader {
    FourCc type = 0;
    uint64_t size = 0;        // whole box; for sizeToEnd, the bytes available
    uint32_t headerSize = 8;  // 8, or 16 for a 64-bit header
    bool sizeToEnd = false;   // the size field is 0
};

// Decodes a header from `available` bytes without judging its size against
// them. False when the bytes cannot hold the header or the size is smaller
// than the header.
inline bool decodeBoxHeader(const uint8_t* p, uint64_t available, BoxHeader& header) {
    if (available < 8)
        return false;
    uint32_t size32 = readU32(p);
    header.type = readU32(p + 4);
    header.sizeToEnd = false;
    if (size32 == 1) {
        if (available < 16)
            return false;
        header.headerSize = 16;
        header.size = readU64(p + 8);
    } else {
        header.headerSize = 8;
        header.size = size32;
        if (size32 == 0) {
            header.sizeToEnd = true;
            header.size = available;
        }
    }
    return header.size >= header.headerSize;
}

// Decodes a header that must fit within `available` bytes.
inline bool readBoxHeader(const uint8_t* p, uint64_t available, BoxHeader& header) {
    return decodeBoxHeader(p, available, header) && header.size <= available;
}

// 16 when the box was written with a 64-bit size or its size needs one.
inline uint32_t boxHeaderSize(uint64_t bodySize, bool largeHeader) {
    return largeHeader || bodySize > 0xFFFFFFFFull - 8 ? 16 : 8;
}

inline void appendBoxHeader(std::vector<uint8_t>& out, FourCc type, uint64_t bodySize, bool largeHeader) {
    uint32_t headerSize = boxHeaderSize(bodySize, largeHeader);
    if (headerSize == 16) {
        appendU32(out, 1);
        appendU32(out, type);
        appendU64(out, bodySize + 16);
    } else {
        appendU32(out, uint32_t(bodySize + 8));
        appendU32(out, type);
    }
}

}  // namespace zel::mp4
