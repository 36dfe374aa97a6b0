// Shifting the absolute offsets of `moov` and the top-level boxes for a move of the media.
#include "mp4/save/offset_shift.h"

#include "mp4/boxes/big_endian.h"
#include "mp4/boxes/box_header.h"
#include "mp4/movie/track_header.h"
#include "mp4/save/aux_info_offsets.h"
#include "mp4/save/item_locations.h"

namespace zel::mp4 {

namespace {

// The unsigned addition wraps modulo 2^64, which is what makes a negative shift work: with `from`
// 500 and shift -200, 1000 becomes 800 and 499 stays 499.
uint64_t shifted(uint64_t value, uint64_t from, int64_t shift) {
    return value >= from ? value + uint64_t(shift) : value;
}

// Calls visit(type, body, bodySize) for each box in [p, p + size); false when
// a box does not fit.
template <typename Visit>
bool forEachBox(uint8_t* p, uint64_t size, Visit visit) {
    for (uint64_t pos = 0; pos < size;) {
        BoxHeader header;
        if (!readBoxHeader(p + pos, size - pos, header))
            return false;
        // A visitor returns true for a type it does not care about, since false ends the walk and
        // fails the whole box.
        if (!visit(header.type, p + pos + header.headerSize, header.size - header.headerSize))
            return false;
        pos += header.size;
    }
    return true;
}

// `tfhd`: version and flags, track ID, then (flag 0x000001) a u64 base data offset.
bool shiftTfhd(uint8_t* body, uint64_t size, uint64_t from, int64_t shift) {
    if (size < 8)
        return false;
    // Without the flag the field is absent and there is nothing to shift, so 8 bytes are enough;
    // with it the body must reach 16.
    if ((readU32(body) & 0x000001) == 0)
        return true;
    if (size < 16)
        return false;
    writeU64(body + 8, shifted(readU64(body + 8), from, shift));
    return true;
}

// `tfra`: version and flags, track ID, 26 reserved bits and three 2-bit
// field sizes (minus one), a u32 count, then per entry time and `moof`
// offset (u64 each in version 1, u32 in version 0) and the three numbers.
bool shiftTfra(uint8_t* body, uint64_t size, uint64_t from, int64_t shift) {
    if (size < 16)
        return false;
    const bool wide = body[0] == 1;
    const uint32_t sizes = readU32(body + 8);
    const uint64_t numbers = ((sizes >> 4) & 3) + ((sizes >> 2) & 3) + (sizes & 3) + 3;
    const uint64_t entrySize = (wide ? 16 : 8) + numbers;
    const uint64_t count = readU32(body + 12);
    if (count > (size - 16) / entrySize)
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* entry = body + 16 + i * entrySize;
        if (wide) {
            writeU64(entry + 8, shifted(readU64(entry + 8), from, shift));
        } else {
            const uint64_t offset = shifted(readU32(entry + 4), from, shift);
            if (offset > kMax32)
                return false;
            writeU32(entry + 4, uint32_t(offset));
        }
    }
    return true;
}

// The `iloc` of a `meta` box's children (`meta` a full box: 4 bytes of
// version and flags before them).
bool shiftMetaBody(uint8_t* body, uint64_t size, uint64_t from, int64_t shift, uint64_t lostFrom) {
    if (size < 4)
        return false;
    return forEachBox(body + 4, size - 4, [&](FourCc type, uint8_t* child, uint64_t childSize) {
        return type != fourCc("iloc") || shiftItemLocations(child, childSize, from, shift, lostFrom);
    });
}

}  // namespace

bool ChunkOffsetShift::shiftLeaf(Box& box, uint64_t from, int64_t shift, uint64_t lostFrom) {
    if (box.isContainer)
        return true;
    // Shifted in a copy: the original buffer is kept for restore(), so that
    // a plan made before the shift may still point into it afterwards.
    PayloadBytes shifted = box.payload;
    if (box.type == fourCc("saio")) {
        if (!shiftAuxInfoOffsets(shifted, from, shift))
            return true;  // a malformed table no reader can use is left as it is
    } else if (box.type == fourCc("iloc")) {
        if (!shiftItemLocations(shifted.data(), shifted.size(), from, shift, lostFrom))
            return false;
    } else {
        return true;
    }
    saved_.push_back({&box, box.type, std::move(box.payload)});
    box.payload = std::move(shifted);
    return true;
}

bool ChunkOffsetShift::shiftItems(Box& parent, uint64_t from, int64_t shift, uint64_t lostFrom) {
    Box* meta = parent.child(fourCc("meta"));
    if (!meta || !meta->isContainer)
        return true;
    Box* iloc = meta->child(fourCc("iloc"));
    return !iloc || shiftLeaf(*iloc, from, shift, lostFrom);
}

bool ChunkOffsetShift::apply(Box& moov, uint64_t from, int64_t shift, uint32_t skipTrackId,
                             uint64_t lostFrom) {
    if (!shiftItems(moov, from, shift, lostFrom))
        return false;
    for (Box& trak : moov.children) {
        if (trak.type != fourCc("trak") || (skipTrackId != 0 && trakTrackId(trak) == skipTrackId))
            continue;
        if (!shiftItems(trak, from, shift, lostFrom))
            return false;
        Box* stbl = trak.find({fourCc("mdia"), fourCc("minf"), fourCc("stbl")});
        if (!stbl || !stbl->isContainer)
            continue;
        for (Box& table : stbl->children) {
            if (table.type == fourCc("saio")) {
                shiftLeaf(table, from, shift, lostFrom);
                continue;
            }
            const bool wide = table.type == fourCc("co64");
            if ((!wide && table.type != fourCc("stco")) || table.isContainer)
                continue;
            const PayloadBytes& body = table.payload;
            const size_t entrySize = wide ? 8 : 4;
            if (body.size() < 8 || (body.size() - 8) / entrySize < readU32(body.data() + 4))
                return false;
            const uint32_t count = readU32(body.data() + 4);
            const uint8_t* entries = body.data() + 8;
            auto entry = [&](uint32_t i) {
                const uint8_t* at = entries + entrySize * i;
                return shifted(wide ? readU64(at) : readU32(at), from, shift);
            };
            bool needs64 = wide;
            for (uint32_t i = 0; i < count && !needs64; ++i) needs64 = entry(i) > kMax32;
            // Written once into a table of its final size: a long one is not
            // held a second time while it grows.
            PayloadBytes out;
            out.reserve(8 + size_t(count) * (needs64 ? 8 : 4));
            out.insert(out.end(), body.begin(), body.begin() + 8);
            for (uint32_t i = 0; i < count; ++i)
                needs64 ? appendU64(out, entry(i)) : appendU32(out, uint32_t(entry(i)));
            saved_.push_back({&table, table.type, std::move(table.payload)});
            table.type = needs64 ? fourCc("co64") : fourCc("stco");
            table.payload = std::move(out);
        }
    }
    return true;
}

void ChunkOffsetShift::restore() {
    // Newest first, so that a table shifted by several apply() calls ends with its oldest payload.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        it->table->type = it->type;
        it->table->payload = std::move(it->payload);
    }
    saved_.clear();
}

bool holdsOpaqueOffsets(const Box& moov) {
    for (const Box& child : moov.children) {
        if (child.type == fourCc("uuid") || child.type == fourCc("meco"))
            return true;
        if (child.type == fourCc("trak") && child.child(fourCc("meco")))
            return true;
    }
    return false;
}

// Keep in step with the branches of shiftTopLevelOffsets(), which treats whatever is neither
// `meta` nor `mfra` as a `moof`.
bool holdsFileOffsets(FourCc type) {
    return type == fourCc("moof") || type == fourCc("mfra") || type == fourCc("meta");
}

// On false the bytes may be partly shifted, and no copy is kept here. `lostFrom` matters only to a
// `meta`.
bool shiftTopLevelOffsets(std::vector<uint8_t>& box, uint64_t from, int64_t shift, uint64_t lostFrom) {
    BoxHeader header;
    if (!readBoxHeader(box.data(), box.size(), header))
        return false;
    uint8_t* body = box.data() + header.headerSize;
    const uint64_t size = header.size - header.headerSize;
    if (header.type == fourCc("meta"))
        return shiftMetaBody(body, size, from, shift, lostFrom);
    if (header.type == fourCc("mfra")) {
        return forEachBox(body, size, [&](FourCc type, uint8_t* child, uint64_t childSize) {
            return type != fourCc("tfra") || shiftTfra(child, childSize, from, shift);
        });
    }
    return forEachBox(body, size, [&](FourCc type, uint8_t* traf, uint64_t trafSize) {
        if (type != fourCc("traf"))
            return true;
        return forEachBox(traf, trafSize, [&](FourCc childType, uint8_t* child, uint64_t childSize) {
            return childType != fourCc("tfhd") || shiftTfhd(child, childSize, from, shift);
        });
    });
}

}  // namespace zel::mp4
