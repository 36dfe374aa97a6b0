// Shifting the absolute item locations of an `iloc` for a move of the media.
#include "mp4/save/item_locations.h"

#include <cstddef>
#include <vector>

#include "mp4/boxes/big_endian.h"

namespace zel::mp4 {

namespace {

// A field of 0, 4 or 8 bytes (2 for the counts and IDs of the older versions).
class FieldReader {
public:
    FieldReader(uint8_t* body, uint64_t size) : body_(body), size_(size) {}

    // Where a field of `width` bytes starts; null when it does not fit.
    uint8_t* take(uint64_t width) {
        if (width > size_ - at_)
            return nullptr;
        uint8_t* field = body_ + at_;
        at_ += width;
        return field;
    }

    bool read(uint64_t width, uint64_t& value, uint8_t** field = nullptr) {
        uint8_t* p = take(width);
        if (!p)
            return false;
        value = width == 0 ? 0 : width == 2 ? readU16(p) : width == 4 ? readU32(p) : readU64(p);
        if (field)
            *field = p;
        return true;
    }

private:
    uint8_t* body_;
    uint64_t size_;
    uint64_t at_ = 0;
};

bool validWidth(uint64_t width) {
    return width == 0 || width == 4 || width == 8;
}

// Writes `value` into a field of `width` bytes; false when it does not fit.
bool store(uint8_t* field, uint64_t width, uint64_t value) {
    if (width == 8) {
        writeU64(field, value);
        return true;
    }
    if (width != 4 || value > 0xFFFFFFFFull)
        return false;
    writeU32(field, uint32_t(value));
    return true;
}

struct Extent {
    uint8_t* offsetField;
    uint64_t offset;
};

}  // namespace

bool shiftItemLocations(uint8_t* body, uint64_t size, uint64_t from, int64_t shift, uint64_t lostFrom) {
    FieldReader in(body, size);
    uint64_t head = 0;
    uint64_t sizes = 0;
    if (!in.read(4, head) || !in.read(2, sizes))
        return false;
    const uint8_t version = uint8_t(head >> 24);
    if (version > 2)
        return false;
    const uint64_t offsetSize = sizes >> 12;
    const uint64_t lengthSize = (sizes >> 8) & 15;
    const uint64_t baseSize = (sizes >> 4) & 15;
    const uint64_t indexSize = version == 0 ? 0 : sizes & 15;
    if (!validWidth(offsetSize) || !validWidth(lengthSize) || !validWidth(baseSize) || !validWidth(indexSize))
        return false;
    const uint64_t narrow = version < 2 ? 2 : 4;
    uint64_t itemCount = 0;
    if (!in.read(narrow, itemCount))
        return false;
    for (uint64_t item = 0; item < itemCount; ++item) {
        uint64_t id = 0;
        uint64_t method = 0;
        uint64_t reference = 0;
        uint64_t base = 0;
        uint64_t extentCount = 0;
        uint8_t* baseField = nullptr;
        if (!in.read(narrow, id) || (version > 0 && !in.read(2, method)) || !in.read(2, reference) ||
            !in.read(baseSize, base, &baseField) || !in.read(2, extentCount))
            return false;
        method &= 15;
        std::vector<Extent> extents;
        for (uint64_t e = 0; e < extentCount; ++e) {
            uint64_t index = 0;
            uint64_t length = 0;
            Extent extent{nullptr, 0};
            if (!in.read(indexSize, index) || !in.read(offsetSize, extent.offset, &extent.offsetField) ||
                !in.read(lengthSize, length))
                return false;
            extents.push_back(extent);
        }
        if (method != 0)
            continue;
        // Data reference 0 is this file; any other names an entry of the
        // `meta`'s `dref`, which may be this file too.
        if (reference != 0)
            return false;
        size_t moved = 0;
        for (const Extent& extent : extents) {
            const uint64_t at = base + extent.offset;
            if (at >= lostFrom && at < from)
                return false;
            moved += at >= from;
        }
        if (moved == 0)
            continue;
        if (base != 0) {
            // The base serves every extent: all of them move, or it cannot.
            if (moved != extents.size() || !store(baseField, baseSize, base + uint64_t(shift)))
                return false;
            continue;
        }
        for (const Extent& extent : extents) {
            if (extent.offset >= from &&
                !store(extent.offsetField, offsetSize, extent.offset + uint64_t(shift)))
                return false;
        }
    }
    return true;
}

}  // namespace zel::mp4
