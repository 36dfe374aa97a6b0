// One track's chunks, walked from its sample tables in table order a run of
// `stsc` at a time: the byte range of each chunk that holds any bytes, given
// in batches into the caller's array.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mp4/boxes/box.h"
#include "mp4/movie/sample_tables.h"
#include "mp4/state_at_open.h"

namespace zel::mp4 {

class ChunkWalk {
public:
    enum class Stop {
        full,       // the array is full; more chunks follow
        end,        // every chunk was given
        backwards,  // a chunk begins before the one given last (only when asked)
        malformed,  // a range that does not fit in 64 bits
    };

    // False when a table is malformed. With stopAtBackwards, the walk stops
    // at a chunk that begins before the one it gave last.
    bool start(const Box& stbl, bool stopAtBackwards);

    // Writes the next ranges, at most capacity (at least 1), and says why it
    // stopped; the ranges before a stop other than full are all given.
    size_t fill(ByteRange* out, size_t capacity, Stop& stop);

    uint32_t chunksLeft() const { return chunkCount_ - chunk_; }

private:
    // Sets the run of the chunk at `index` (counted from 0).
    void nextRun(uint32_t index);
    void enterRun(uint32_t index);

    ChunkOffsets offsets_;
    SampleToChunk runs_;
    SampleSizes sizes_;
    bool stopAtBackwards_ = false;
    uint64_t lastBegin_ = 0;
    uint32_t chunkCount_ = 0;
    uint32_t chunk_ = 0;
    uint32_t run_ = 0;
    uint32_t nextSample_ = 0;
    uint32_t perChunk_ = 0;   // samples in each chunk of the current run
    uint64_t recheckAt_ = 0;  // 0: the first chunk enters its run
};

}  // namespace zel::mp4
