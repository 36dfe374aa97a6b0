#include "chunk_extents.h"

#include <algorithm>

#include "big_endian.h"

namespace zel::mp4 {

namespace {

// A full box's entry table: 4 bytes of version and flags, `skip` bytes of
// fields, a u32 count, then `count` entries of `entrySize` bytes.
struct EntryTable {
    const uint8_t* entries = nullptr;
    uint32_t count = 0;
};

bool readEntryTable(const Box* box, size_t skip, size_t entrySize, EntryTable& table) {
    if (!box)
        return false;
    if (box->isContainer)
        return false;
    const std::vector<uint8_t>& body = box->payload;
    size_t header = 4 + skip + 4;
    if (body.size() < header)
        return false;
    table.count = readU32(body.data() + header - 4);
    table.entries = body.data() + header;
    return uint64_t(table.count) * entrySize <= body.size() - header;
}

// `stz2`: 3 reserved bytes and a field size in bits (4, 8 or 16) before the count.
bool readCompactSizes(const Box& stz2, EntryTable& table, unsigned& fieldBits) {
    const std::vector<uint8_t>& body = stz2.payload;
    if (stz2.isContainer || body.size() < 12)
        return false;
    fieldBits = body[7];
    if (fieldBits != 4 && fieldBits != 8 && fieldBits != 16)
        return false;
    table.count = readU32(body.data() + 8);
    table.entries = body.data() + 12;
    return (uint64_t(table.count) * fieldBits + 7) / 8 <= body.size() - 12;
}

class SampleSizes {
public:
    bool read(const Box& stbl) {
        if (const Box* stsz = stbl.child(fourCc("stsz"))) {
            // `stsz`: version/flags, a constant sample size (0: sizes follow), the count.
            if (stsz->isContainer || stsz->payload.size() < 12)
                return false;
            constantSize_ = readU32(stsz->payload.data() + 4);
            if (constantSize_ != 0) {
                count_ = readU32(stsz->payload.data() + 8);
                return true;
            }
            fieldBits_ = 32;
            if (!readEntryTable(stsz, 4, 4, table_))
                return false;
            count_ = table_.count;
            return true;
        }
        if (const Box* stz2 = stbl.child(fourCc("stz2"))) {
            if (!readCompactSizes(*stz2, table_, fieldBits_))
                return false;
            count_ = table_.count;
            return true;
        }
        return false;
    }

    uint32_t count() const { return count_; }

    // Total bytes of samples [first, first + n), with first + n <= count().
    uint64_t sum(uint32_t first, uint32_t n) const {
        if (constantSize_ != 0)
            return uint64_t(constantSize_) * n;
        uint64_t total = 0;
        for (uint32_t i = first; i < first + n; ++i) total += at(i);
        return total;
    }

private:
    uint32_t at(uint32_t i) const {
        const uint8_t* p = table_.entries;
        switch (fieldBits_) {
            case 32:
                return readU32(p + 4 * size_t(i));
            case 16:
                return readU16(p + 2 * size_t(i));
            case 8:
                return p[i];
            default:
                return i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 0x0F;
        }
    }

    uint32_t constantSize_ = 0;
    uint32_t count_ = 0;
    unsigned fieldBits_ = 0;
    EntryTable table_;
};

bool readChunkOffsets(const Box& stbl, EntryTable& table, size_t& width) {
    if (const Box* stco = stbl.child(fourCc("stco"))) {
        width = 4;
        return readEntryTable(stco, 0, 4, table);
    }
    if (const Box* co64 = stbl.child(fourCc("co64"))) {
        width = 8;
        return readEntryTable(co64, 0, 8, table);
    }
    table.count = 0;
    return true;
}

template <typename Visit>
bool forEachSampleTable(const Box& moov, Visit visit) {
    for (const Box& trak : moov.children) {
        if (trak.type != fourCc("trak"))
            continue;
        const Box* stbl = trak.find({fourCc("mdia"), fourCc("minf"), fourCc("stbl")});
        if (stbl && stbl->isContainer && !visit(*stbl))
            return false;
    }
    return true;
}

}  // namespace

bool appendChunkRanges(const Box& stbl, std::vector<ByteRange>& ranges) {
    EntryTable offsets;
    size_t width = 0;
    if (!readChunkOffsets(stbl, offsets, width))
        return false;
    if (offsets.count == 0)
        return true;
    EntryTable runs;
    // `stsc` entries: first chunk (1-based), samples per chunk, sample description index.
    if (!readEntryTable(stbl.child(fourCc("stsc")), 0, 12, runs))
        return false;
    SampleSizes sizes;
    if (!sizes.read(stbl))
        return false;

    const size_t firstOfTrack = ranges.size();
    ranges.reserve(firstOfTrack + offsets.count);  // the count is backed by the table's bytes
    uint32_t nextSample = 0;
    uint32_t run = 0;
    for (uint32_t chunk = 0; chunk < offsets.count; ++chunk) {
        // Advance to the last run whose first chunk is at or before this one.
        while (run + 1 < runs.count && readU32(runs.entries + 12 * size_t(run + 1)) <= chunk + 1) ++run;
        uint32_t perChunk = runs.count == 0 ? 0 : readU32(runs.entries + 12 * size_t(run) + 4);
        if (runs.count != 0 && readU32(runs.entries + 12 * size_t(run)) > chunk + 1)
            perChunk = 0;
        uint32_t samples = std::min(perChunk, sizes.count() - nextSample);
        const uint8_t* entry = offsets.entries + width * chunk;
        uint64_t begin = width == 4 ? readU32(entry) : readU64(entry);
        uint64_t length = sizes.sum(nextSample, samples);
        nextSample += samples;
        if (length == 0)
            continue;
        if (begin > UINT64_MAX - length)
            return false;
        // Chunks that follow each other directly make one range.
        if (ranges.size() > firstOfTrack && ranges.back().end == begin) {
            ranges.back().end = begin + length;
        } else {
            ranges.push_back({begin, begin + length});
        }
    }
    return true;
}

bool chunkRanges(const Box& moov, std::vector<ByteRange>& ranges) {
    ranges.clear();
    // Each track's chunks usually come in file order: sort a track only when
    // it is not, then merge the tracks' runs, which is linear for the common case.
    std::vector<size_t> starts;
    const bool readable = forEachSampleTable(moov, [&](const Box& stbl) {
        starts.push_back(ranges.size());
        return appendChunkRanges(stbl, ranges);
    });
    if (!readable)
        return false;
    starts.push_back(ranges.size());
    auto byBegin = [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; };
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        auto first = ranges.begin() + starts[i];
        auto last = ranges.begin() + starts[i + 1];
        if (!std::is_sorted(first, last, byBegin))
            std::sort(first, last, byBegin);
        if (i > 0)
            std::inplace_merge(ranges.begin(), first, last, byBegin);
    }
    std::vector<ByteRange> merged;
    for (const ByteRange& r : ranges) {
        if (!merged.empty() && r.begin <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, r.end);
        } else {
            merged.push_back(r);
        }
    }
    ranges = std::move(merged);
    return true;
}

bool sampleTablesWellFormed(const Box& moov) {
    return forEachSampleTable(moov, [](const Box& stbl) {
        EntryTable table;
        size_t width = 0;
        if (!readChunkOffsets(stbl, table, width))
            return false;
        if (const Box* stsc = stbl.child(fourCc("stsc")); stsc && !readEntryTable(stsc, 0, 12, table)) {
            return false;
        }
        if (const Box* stts = stbl.child(fourCc("stts")); stts && !readEntryTable(stts, 0, 8, table)) {
            return false;
        }
        if (stbl.child(fourCc("stsz")) || stbl.child(fourCc("stz2"))) {
            SampleSizes sizes;
            if (!sizes.read(stbl))
                return false;
        }
        return true;
    });
}

bool overlaps(const std::vector<ByteRange>& sortedRanges, uint64_t begin, uint64_t end) {
    auto after = std::upper_bound(sortedRanges.begin(), sortedRanges.end(), begin,
                                  [](uint64_t value, const ByteRange& r) { return value < r.begin; });
    if (after != sortedRanges.end() && after->begin < end)
        return true;
    return after != sortedRanges.begin() && std::prev(after)->end > begin;
}

}  // namespace zel::mp4
