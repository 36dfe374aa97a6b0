/*
 * Checks the sample tables of an stbl and combines them into one place per sample. The read
 * functions bind small table objects to the box's bytes without copying, so those objects are
 * usable only while the box and its payload stay unchanged. readSamplePlaces then fills the sizes
 * first, the durations next and the offsets last, because each offset within a chunk is the sum of
 * the sizes before it.
 */
#include "mp4/movie/sample_tables.h"

namespace zel::mp4 {

namespace {

// A table's bytes: the whole payload, or for one left on disk its first
// bytes beside the size of the whole.
struct TableBytes {
    const uint8_t* data = nullptr;
    // Bytes that can be read through data; for a table on disk this is just the head, so header
    // fields are checked against it.
    uint64_t available = 0;
    // Bytes of the whole table, against which the entry count is checked even when the entries are
    // not in memory.
    uint64_t size = 0;
    bool onDisk = false;
};

TableBytes tableBytes(const Box& box) {
    if (box.onDisk)
        return {box.onDisk->head.data(), box.onDisk->head.size(), box.onDisk->size, true};
    return {box.payload.data(), box.payload.size(), box.payload.size(), false};
}

// `fieldsBefore` bytes of fields between the version/flags and the count.
TableRead readEntryTable(const Box* box, size_t fieldsBefore, size_t entrySize, EntryTable& table) {
    if (!box)
        return TableRead::kAbsent;
    const TableBytes body = tableBytes(*box);
    // Version/flags, the fields before the count, and the count itself: 8 bytes when fieldsBefore
    // is 0, with the count at byte 4.
    const size_t header = 4 + fieldsBefore + 4;
    if (box->isContainer || body.available < header)
        return TableRead::kMalformed;
    table.count = readU32(body.data + header - 4);
    table.entries = body.onDisk ? nullptr : body.data + header;
    // Widened to 64 bits before multiplying, since a 32-bit count times the entry size can exceed
    // 32 bits.
    if (uint64_t(table.count) * entrySize > body.size - header)
        return TableRead::kMalformed;
    return body.onDisk ? TableRead::kOnDisk : TableRead::kRead;
}

}  // namespace

// The general path behind sum(). It needs entries in memory unless the size is constant, and first
// + n within count().
uint64_t SampleSizes::sumMany(uint32_t first, uint32_t n) const {
    uint64_t total = 0;
    if (fieldBits_ == 32) {
        // Four fields a round into four sums that do not wait for each
        // other: an hour of audio is few chunks of many samples.
        const uint8_t* entry = entries_ + 4 * size_t(first);
        uint64_t sums[4] = {0, 0, 0, 0};
        uint32_t i = 0;
        // For n = 10 this loop takes 8 entries in two rounds and the next loop adds the remaining
        // 2.
        for (; i + 4 <= n; i += 4, entry += 16) {
            sums[0] += readU32(entry);
            sums[1] += readU32(entry + 4);
            sums[2] += readU32(entry + 8);
            sums[3] += readU32(entry + 12);
        }
        for (; i < n; ++i, entry += 4) total += readU32(entry);
        return total + sums[0] + sums[1] + sums[2] + sums[3];
    }
    for (uint32_t i = first; i < first + n; ++i) total += at(i);
    return total;
}

TableRead readSampleSizes(const Box& stbl, SampleSizes& sizes) {
    // `stsz`: version/flags, a constant sample size (0: one u32 per sample
    // follows), the sample count. `stz2`: version/flags, 3 reserved bytes,
    // the field size in bits (4, 8 or 16), the sample count, packed sizes.
    const Box* stsz = stbl.child(fourCc("stsz"));
    const Box* box = stsz ? stsz : stbl.child(fourCc("stz2"));
    if (!box)
        return TableRead::kAbsent;
    const TableBytes body = tableBytes(*box);
    if (box->isContainer || body.available < 12)
        return TableRead::kMalformed;
    sizes.constantSize_ = stsz ? readU32(body.data + 4) : 0;
    // A nonzero constant size gives 0 bits per entry, which is what at() and sum() use to tell
    // that there are no entries to read.
    sizes.fieldBits_ = stsz ? (sizes.constantSize_ != 0 ? 0 : 32) : body.data[7];
    if (!stsz && sizes.fieldBits_ != 4 && sizes.fieldBits_ != 8 && sizes.fieldBits_ != 16)
        return TableRead::kMalformed;
    sizes.count_ = readU32(body.data + 8);
    sizes.entries_ = body.onDisk ? nullptr : body.data + 12;
    // Rounds up to whole bytes: three 4-bit sizes need (12 + 7) / 8 = 2. With a constant size the
    // result is 0, so any count passes and callers must bound it themselves.
    if ((uint64_t(sizes.count_) * sizes.fieldBits_ + 7) / 8 > body.size - 12)
        return TableRead::kMalformed;
    return body.onDisk ? TableRead::kOnDisk : TableRead::kRead;
}

TableRead readChunkOffsets(const Box& stbl, ChunkOffsets& offsets) {
    // A present stco decides the outcome, even a malformed one; co64 is tried only when there is
    // no stco.
    if (const Box* stco = stbl.child(fourCc("stco"))) {
        offsets.wide_ = false;
        return readEntryTable(stco, 0, 4, offsets.table_);
    }
    offsets.wide_ = true;
    return readEntryTable(stbl.child(fourCc("co64")), 0, 8, offsets.table_);
}

TableRead readSampleToChunk(const Box& stbl, SampleToChunk& runs) {
    return readEntryTable(stbl.child(fourCc("stsc")), 0, SampleToChunk::kEntrySize, runs.table_);
}

TableRead readTimeToSample(const Box& stbl, TimeToSample& runs) {
    return readEntryTable(stbl.child(fourCc("stts")), 0, TimeToSample::kEntrySize, runs.table_);
}

namespace {

// Sets the number of places, which placeDeltas and placeOffsets then take as the number of samples
// to cover.
void placeSizes(const SampleSizes& sizes, std::vector<SamplePlace>& places) {
    places.assign(sizes.count(), SamplePlace{});
    for (uint32_t i = 0; i < sizes.count(); ++i) places[i].size = sizes.at(i);
}

// Expands the runs: (2, 100), (1, 50) gives deltas 100, 100, 50. Samples that the runs count
// beyond the last place are ignored, while too few make it fail.
bool placeDeltas(const TimeToSample& stts, std::vector<SamplePlace>& places) {
    size_t sample = 0;
    for (uint32_t run = 0; run < stts.count() && sample < places.size(); ++run) {
        const uint32_t runLength = stts.sampleCount(run);
        const uint32_t delta = stts.delta(run);
        for (uint32_t i = 0; i < runLength && sample < places.size(); ++i) places[sample++].delta = delta;
    }
    return sample == places.size();
}

// Each `stsc` run must start after the one before it, at chunk 1 or later.
bool placeOffsets(const ChunkOffsets& chunkOffsets, const SampleToChunk& stsc,
                  std::vector<SamplePlace>& places) {
    size_t sample = 0;
    const uint64_t chunkCount = chunkOffsets.count();
    for (uint32_t run = 0; run < stsc.count() && sample < places.size(); ++run) {
        const uint64_t firstChunk = stsc.firstChunk(run);
        const uint32_t perChunk = stsc.samplesPerChunk(run);
        // The end is exclusive. With 4 chunks and runs starting at 1 and 3, the first run covers
        // chunks 1 and 2, and the last ends at 5 and covers 3 and 4.
        uint64_t endChunk = run + 1 < stsc.count() ? stsc.firstChunk(run + 1) : chunkCount + 1;
        if (firstChunk == 0 || endChunk <= firstChunk)
            return false;
        // The next run may start past the last chunk; without this cap the loop would read chunk
        // offsets outside the table.
        if (endChunk > chunkCount + 1)
            endChunk = chunkCount + 1;
        for (uint64_t chunk = firstChunk; chunk < endChunk && sample < places.size(); ++chunk) {
            // Chunks are numbered from 1 in stsc but from 0 in the offset table.
            uint64_t offset = chunkOffsets.at(uint32_t(chunk - 1));
            for (uint32_t i = 0; i < perChunk && sample < places.size(); ++i) {
                places[sample].offset = offset;
                // Tested before the addition, so the running offset cannot wrap to a low position
                // in the file.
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
    SampleSizes sizes;
    TimeToSample stts;
    ChunkOffsets chunkOffsets;
    SampleToChunk stsc;
    // The limit is tested before placeSizes allocates, as a constant-size stsz can claim any count
    // without bytes behind it. A table on disk is refused because at() would have no entries to
    // read.
    if (readSampleSizes(stbl, sizes) != TableRead::kRead || sizes.count() > maxSamples)
        return false;
    placeSizes(sizes, places);
    // The || chain stops at the first failure, so each place function runs only on tables that
    // were read into memory.
    if (readTimeToSample(stbl, stts) != TableRead::kRead || !placeDeltas(stts, places) ||
        readChunkOffsets(stbl, chunkOffsets) != TableRead::kRead ||
        readSampleToChunk(stbl, stsc) != TableRead::kRead || !placeOffsets(chunkOffsets, stsc, places)) {
        // Drops the partly filled places, so a false return always leaves the list empty.
        places.clear();
        return false;
    }
    return true;
}

}  // namespace zel::mp4
