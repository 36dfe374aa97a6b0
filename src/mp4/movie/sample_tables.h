// The sample tables of one `stbl`, read in place: sample sizes (`stsz` or
// `stz2`), sample-to-chunk runs (`stsc`), time-to-sample runs (`stts`) and
// chunk offsets (`stco` or `co64`), and each sample's place resolved from them. Every entry count is checked
// against the bytes that hold it before anything is read, so each index below count() is inside the box and a
// caller may size an allocation by count(), with one exception: an `stsz` of one constant size has no entries
// behind its count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mp4/boxes/big_endian.h"
#include "mp4/boxes/box.h"

namespace zel::mp4 {

enum class TableRead {
    kAbsent,     // the `stbl` has no such table
    kMalformed,  // a short header, a bad field size, or a count beyond its bytes
    kRead,
    // Its counts were checked, but a read-only open left its entries in the
    // file (payload_on_disk.h loads them); the table object holds no entries.
    kOnDisk,
};

// A full box's entries: version and flags, other fixed fields, a u32 count,
// then `count` entries of a fixed size.
struct EntryTable {
    const uint8_t* entries = nullptr;
    uint32_t count = 0;
};

class SampleSizes {
public:
    uint32_t count() const { return count_; }

    // Bytes of sample i, for i < count().
    uint32_t at(uint32_t i) const {
        switch (fieldBits_) {
            case 0:
                return constantSize_;
            case 32:
                return readU32(entries_ + 4 * size_t(i));
            case 16:
                return readU16(entries_ + 2 * size_t(i));
            case 8:
                return entries_[i];
            default:  // 4-bit fields, high nibble first
                return i % 2 == 0 ? entries_[i / 2] >> 4 : entries_[i / 2] & 0x0F;
        }
    }

    // Total bytes of samples [first, first + n), with first + n <= count().
    // Interleaved media holds a sample or two per chunk, summed here for
    // each chunk of a long track's walk at open.
    uint64_t sum(uint32_t first, uint32_t n) const {
        if (fieldBits_ == 0)
            return uint64_t(constantSize_) * n;
        if (fieldBits_ != 32 || n > 2)
            return sumMany(first, n);
        const uint8_t* entry = entries_ + 4 * size_t(first);
        uint64_t total = n != 0 ? readU32(entry) : 0;
        return n == 2 ? total + readU32(entry + 4) : total;
    }

private:
    friend TableRead readSampleSizes(const Box& stbl, SampleSizes& sizes);

    uint64_t sumMany(uint32_t first, uint32_t n) const;

    const uint8_t* entries_ = nullptr;
    uint32_t count_ = 0;
    uint32_t constantSize_ = 0;  // the size of every sample when fieldBits_ is 0
    unsigned fieldBits_ = 0;     // 0 (one constant size), 4, 8, 16 or 32
};

class ChunkOffsets {
public:
    uint32_t count() const { return table_.count; }

    // The file offset of chunk i (counted from 0), for i < count().
    uint64_t at(uint32_t i) const {
        return wide_ ? readU64(table_.entries + 8 * size_t(i)) : readU32(table_.entries + 4 * size_t(i));
    }

private:
    friend TableRead readChunkOffsets(const Box& stbl, ChunkOffsets& offsets);

    EntryTable table_;
    bool wide_ = false;  // `co64`: u64 entries; `stco`: u32
};

// `stsc`: runs of chunks with the same number of samples. A run lasts until
// the next run's first chunk, the last one until the last chunk.
class SampleToChunk {
public:
    uint32_t count() const { return table_.count; }
    uint32_t firstChunk(uint32_t run) const { return readU32(entry(run)); }  // numbered from 1
    uint32_t samplesPerChunk(uint32_t run) const { return readU32(entry(run) + 4); }

private:
    friend TableRead readSampleToChunk(const Box& stbl, SampleToChunk& runs);

    // first chunk, samples per chunk, sample description index
    static constexpr size_t kEntrySize = 12;
    const uint8_t* entry(uint32_t run) const { return table_.entries + kEntrySize * size_t(run); }

    EntryTable table_;
};

// `stts`: runs of samples with the same duration.
class TimeToSample {
public:
    uint32_t count() const { return table_.count; }
    uint32_t sampleCount(uint32_t run) const { return readU32(entry(run)); }
    uint32_t delta(uint32_t run) const { return readU32(entry(run) + 4); }  // in the track's time scale

private:
    friend TableRead readTimeToSample(const Box& stbl, TimeToSample& runs);

    // One sample, with the tables resolved: where it lies and how long it lasts.
    struct SamplePlace {
        uint64_t offset = 0;  // as the chunk offset table gives it
        uint32_t size = 0;    // bytes
        uint32_t delta = 0;   // duration in the track's time scale
    };

    // Resolves every sample of `stbl`, in decode order. False when a table is
    // missing or left on disk, its entry count needs more bytes than it holds,
    // the tables do not cover every sample, an offset overflows, or there are
    // more than maxSamples samples. Nothing is allocated before its count has
    // been checked.
    bool readSamplePlaces(const Box& stbl, size_t maxSamples, std::vector<SamplePlace>& places);

    static constexpr size_t kEntrySize = 8;
    const uint8_t* entry(uint32_t run) const { return table_.entries + kEntrySize * size_t(run); }

    EntryTable table_;
};

// `stsz`, else `stz2`.
TableRead readSampleSizes(const Box& stbl, SampleSizes& sizes);
// `stco`, else `co64`.
TableRead readChunkOffsets(const Box& stbl, ChunkOffsets& offsets);
TableRead readSampleToChunk(const Box& stbl, SampleToChunk& runs);
TableRead readTimeToSample(const Box& stbl, TimeToSample& runs);

// One sample, with the tables resolved: where it lies and how long it lasts.
struct SamplePlace {
    uint64_t offset = 0;  // as the chunk offset table gives it
    uint32_t size = 0;    // bytes
    uint32_t delta = 0;   // duration in the track's time scale
};

// Resolves every sample of `stbl`, in decode order. False when a table is
// missing or left on disk, its entry count needs more bytes than it holds,
// the tables do not cover every sample, an offset overflows, or there are
// more than maxSamples samples. Nothing is allocated before its count has
// been checked.
bool readSamplePlaces(const Box& stbl, size_t maxSamples, std::vector<SamplePlace>& places);

}  // namespace zel::mp4
