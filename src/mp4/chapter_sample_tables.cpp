#include "chapter_sample_tables.h"

#include "big_endian.h"

namespace zel::mp4 {

namespace {

// A full box body: 4 bytes of version and flags, then a u32 entry count and
// `count` entries of entrySize bytes (after headerExtra bytes of other fields).
struct Table {
    const uint8_t* entries = nullptr;
    uint32_t count = 0;
};

bool readTable(const Box* box, size_t headerExtra, size_t entrySize, Table& table) {
    if (!box || box->isContainer)
        return false;
    const std::vector<uint8_t>& body = box->payload;
    size_t countOffset = 4 + headerExtra;
    if (body.size() < countOffset + 4)
        return false;
    table.count = readU32(body.data() + countOffset);
    uint64_t available = (body.size() - countOffset - 4) / entrySize;
    if (table.count > available)
        return false;
    table.entries = body.data() + countOffset + 4;
    return true;
}

// `stsz`: version/flags, a constant sample size (0: one u32 per sample),
// the sample count. `stz2`: version/flags, 3 reserved bytes, the field size
// in bits (4, 8 or 16), the sample count, the packed sizes (4-bit fields
// high nibble first).
bool readSizes(const Box& stbl, size_t maxSamples, std::vector<SamplePlace>& places) {
    const Box* stsz = stbl.child(fourCc("stsz"));
    const Box* stz2 = stsz ? nullptr : stbl.child(fourCc("stz2"));
    const Box* box = stsz ? stsz : stz2;
    if (!box || box->isContainer || box->payload.size() < 12)
        return false;
    const uint8_t* body = box->payload.data();
    uint32_t constantSize = stsz ? readU32(body + 4) : 0;
    uint32_t fieldBits = stsz ? (constantSize ? 0 : 32) : body[7];
    uint32_t count = readU32(body + 8);
    if (count > maxSamples || (stz2 && fieldBits != 4 && fieldBits != 8 && fieldBits != 16))
        return false;
    uint64_t tableBytes = (uint64_t(count) * fieldBits + 7) / 8;
    if (tableBytes > box->payload.size() - 12)
        return false;
    const uint8_t* sizes = body + 12;
    places.assign(count, SamplePlace{});
    for (uint32_t i = 0; i < count; ++i) {
        switch (fieldBits) {
            case 0:
                places[i].size = constantSize;
                break;
            case 4:
                places[i].size = i % 2 ? sizes[i / 2] & 0x0F : sizes[i / 2] >> 4;
                break;
            case 8:
                places[i].size = sizes[i];
                break;
            case 16:
                places[i].size = readU16(sizes + 2 * i);
                break;
            default:
                places[i].size = readU32(sizes + 4 * i);
                break;
        }
    }
    return true;
}

// `stts`: runs of (sample count, delta).
bool readDeltas(const Box& stbl, std::vector<SamplePlace>& places) {
    Table stts;
    if (!readTable(stbl.child(fourCc("stts")), 0, 8, stts))
        return false;
    size_t sample = 0;
    for (uint32_t run = 0; run < stts.count && sample < places.size(); ++run) {
        uint32_t runLength = readU32(stts.entries + 8 * run);
        uint32_t delta = readU32(stts.entries + 8 * run + 4);
        for (uint32_t i = 0; i < runLength && sample < places.size(); ++i) places[sample++].delta = delta;
    }
    return sample == places.size();
}

// `stco` (u32 offsets) or `co64` (u64 offsets).
bool readChunkOffsets(const Box& stbl, std::vector<uint64_t>& offsets) {
    Table table;
    bool wide = false;
    if (const Box* co64 = stbl.child(fourCc("co64"))) {
        if (!readTable(co64, 0, 8, table))
            return false;
        wide = true;
    } else if (!readTable(stbl.child(fourCc("stco")), 0, 4, table)) {
        return false;
    }
    offsets.resize(table.count);
    for (uint32_t i = 0; i < table.count; ++i)
        offsets[i] = wide ? readU64(table.entries + 8 * i) : readU32(table.entries + 4 * i);
    return true;
}

// `stsc`: runs of (first chunk, samples per chunk, sample description
// index); a run lasts until the next run's first chunk, the last one until
// the last chunk. Chunks are numbered from 1.
bool readOffsets(const Box& stbl, std::vector<SamplePlace>& places) {
    std::vector<uint64_t> chunkOffsets;
    Table stsc;
    if (!readChunkOffsets(stbl, chunkOffsets) || !readTable(stbl.child(fourCc("stsc")), 0, 12, stsc))
        return false;
    size_t sample = 0;
    uint64_t chunkCount = chunkOffsets.size();
    for (uint32_t run = 0; run < stsc.count && sample < places.size(); ++run) {
        uint64_t firstChunk = readU32(stsc.entries + 12 * run);
        uint32_t perChunk = readU32(stsc.entries + 12 * run + 4);
        uint64_t endChunk = run + 1 < stsc.count ? readU32(stsc.entries + 12 * (run + 1)) : chunkCount + 1;
        if (firstChunk == 0 || endChunk <= firstChunk)
            return false;
        if (endChunk > chunkCount + 1)
            endChunk = chunkCount + 1;
        for (uint64_t chunk = firstChunk; chunk < endChunk && sample < places.size(); ++chunk) {
            uint64_t offset = chunkOffsets[chunk - 1];
            for (uint32_t i = 0; i < perChunk && sample < places.size(); ++i) {
                places[sample].offset = offset;
                if (offset > UINT64_MAX - places[sample].size)
                    return false;
                offset += places[sample].size;
                ++sample;
            }
        }
    }
    return sample == places.size();
}

}  // namespace

bool readSamplePlaces(const Box& stbl, size_t maxSamples, std::vector<SamplePlace>& places) {
    places.clear();
    if (!readSizes(stbl, maxSamples, places) || !readDeltas(stbl, places) || !readOffsets(stbl, places)) {
        places.clear();
        return false;
    }
    return true;
}

}  // namespace zel::mp4
