#include "mp4/tracks/chunk_walk.h"

#include <algorithm>

namespace zel::mp4 {

bool ChunkWalk::start(const Box& stbl, bool stopAtBackwards) {
    *this = ChunkWalk{};
    stopAtBackwards_ = stopAtBackwards;
    switch (readChunkOffsets(stbl, offsets_)) {
        case TableRead::kAbsent:
            return true;  // no chunks
        case TableRead::kMalformed:
        case TableRead::kOnDisk:  // only writable opens list chunks, and they hold every table
            return false;
        case TableRead::kRead:
            break;
    }
    chunkCount_ = offsets_.count();
    if (chunkCount_ == 0)
        return true;
    return readSampleToChunk(stbl, runs_) == TableRead::kRead &&
           readSampleSizes(stbl, sizes_) == TableRead::kRead;
}

size_t ChunkWalk::fill(ByteRange* out, size_t capacity, Stop& stop) {
    // The place in the walk is held in locals, which writes to `out` cannot
    // change, and stored when the batch ends.
    size_t given = 0;
    uint32_t chunk = chunk_;
    uint32_t sample = nextSample_;
    uint64_t lastBegin = lastBegin_;
    const uint32_t sampleCount = sizes_.count();
    stop = Stop::full;
    uint32_t perChunk = perChunk_;
    for (; given < capacity && chunk < chunkCount_; ++chunk) {
        // A run is read only at the chunk where the current one can end.
        if (uint64_t(chunk) + 1 >= recheckAt_) {
            nextRun(chunk);
            perChunk = perChunk_;
        }
        const uint32_t samples = std::min(perChunk, sampleCount - sample);
        const uint64_t length = sizes_.sum(sample, samples);
        sample += samples;
        if (length == 0)
            continue;
        const uint64_t begin = offsets_.at(chunk);
        if (begin > UINT64_MAX - length) {
            stop = Stop::malformed;
            break;
        }
        if (stopAtBackwards_ && begin < lastBegin) {
            ++chunk;
            stop = Stop::backwards;
            break;
        }
        lastBegin = begin;
        out[given++] = {begin, begin + length};
    }
    chunk_ = chunk;
    nextSample_ = sample;
    lastBegin_ = lastBegin;
    if (stop == Stop::full && chunk == chunkCount_)
        stop = Stop::end;
    return given;
}

// Runs of one chunk each (chunks of one sample, then two, taking turns)
// take the next run when it begins here and the one after it later, as
// enterRun would, without its search.
void ChunkWalk::nextRun(uint32_t index) {
    const uint32_t runs = runs_.count();
    const uint64_t chunk = uint64_t(index) + 1;
    if (run_ + 1 < runs && runs_.firstChunk(run_ + 1) == chunk) {
        const uint64_t after = run_ + 2 < runs ? runs_.firstChunk(run_ + 2) : UINT64_MAX;
        if (after > chunk) {
            ++run_;
            perChunk_ = runs_.samplesPerChunk(run_);
            recheckAt_ = after;
            return;
        }
    }
    enterRun(index);
}

// Advances to the last run whose first chunk is at or before this one, and
// notes the chunk (numbered from 1) at which that can next change: the next
// run's first chunk, or this run's own while it lies ahead.
void ChunkWalk::enterRun(uint32_t index) {
    const uint32_t runs = runs_.count();
    const uint64_t chunk = uint64_t(index) + 1;
    while (run_ + 1 < runs && runs_.firstChunk(run_ + 1) <= chunk) ++run_;
    const bool started = runs != 0 && runs_.firstChunk(run_) <= chunk;
    perChunk_ = started ? runs_.samplesPerChunk(run_) : 0;
    recheckAt_ = run_ + 1 < runs ? runs_.firstChunk(run_ + 1) : UINT64_MAX;
    if (runs != 0 && !started)
        recheckAt_ = std::min<uint64_t>(recheckAt_, runs_.firstChunk(run_));
}

}  // namespace zel::mp4
