// Where the samples of each track lie in the file: one byte range per chunk,
// from the chunk offsets (`stco` or `co64`), samples per chunk (`stsc`) and
// sample sizes (`stsz` or `stz2`).
#pragma once

#include <cstdint>
#include <vector>

#include "box.h"

namespace zel::mp4 {

struct ByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;  // one past the last byte
};

// Appends the chunks of one `stbl`. A table without chunk offsets adds
// nothing. False when a table is malformed: a count larger than the bytes
// that hold it, or a range that does not fit in 64 bits.
bool appendChunkRanges(const Box& stbl, std::vector<ByteRange>& ranges);

// The chunks of every `trak` in `moov` but the one whose track ID is
// leftOutTrack (0: none), sorted and with touching or overlapping ranges
// merged.
bool chunkRanges(const Box& moov, std::vector<ByteRange>& ranges, uint32_t leftOutTrack = 0);

// Checks the counts of every sample table in `moov` against their bytes,
// without walking the entries.
bool sampleTablesWellFormed(const Box& moov);

bool overlaps(const std::vector<ByteRange>& sortedRanges, uint64_t begin, uint64_t end);

}  // namespace zel::mp4
