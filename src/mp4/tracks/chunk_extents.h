// Where the samples of each track lie in the file: one byte range per chunk,
// from the chunk offsets (`stco` or `co64`), samples per chunk (`stsc`) and
// sample sizes (`stsz` or `stz2`).
#pragma once

#include "mp4/state_at_open.h"

#include <cstdint>
#include <vector>

#include "mp4/boxes/box.h"

namespace zel::mp4 {

// Appends the chunks of one `stbl`. A table without chunk offsets adds
// nothing. False when a table is malformed: a count larger than the bytes
// that hold it, or a range that does not fit in 64 bits.
bool appendChunkRanges(const Box& stbl, std::vector<ByteRange>& ranges);

// The chunks of every `trak` in `moov` but the one whose track ID is
// leftOutTrack (0: none), sorted and with touching or overlapping ranges
// merged.
bool chunkRanges(const Box& moov, std::vector<ByteRange>& ranges, uint32_t leftOutTrack = 0);

// The chunks of every track, as chunkRanges gives them, and those of the big
// tracks apart.
bool chunkRangesAtOpen(const Box& moov, std::vector<ByteRange>& all, BigTrackChunks& big);

// The chunks of every track but leftOutTrack, as chunkRanges gives them,
// walking only the tracks that are not in `big`; false when that cannot be
// done (a track of `big` is gone or is the one left out, a new track is big)
// or a table is malformed: chunkRanges then walks them all.
bool keptChunksFrom(const Box& moov, const BigTrackChunks& big, uint32_t leftOutTrack,
                    std::vector<ByteRange>& ranges);

// Checks the counts of every sample table in `moov` against their bytes,
// without walking the entries.
bool sampleTablesWellFormed(const Box& moov);

bool overlaps(const std::vector<ByteRange>& sortedRanges, uint64_t begin, uint64_t end);

}  // namespace zel::mp4
