/*
 * Expands the compact sample tables into one SamplePlace per sample. The size table fixes the
 * number of samples, and the duration and chunk tables must then cover that number, so sizes are
 * read first. A failure in one of the steps discards the whole result.
 */
#include "mp4/chapters/chapter_sample_tables.h"

#include "mp4/tracks/sample_tables.h"

namespace zel::mp4 {

namespace {

bool readSizes(const Box& stbl, size_t maxSamples, std::vector<SamplePlace>& places) {
    SampleSizes sizes;
    if (readSampleSizes(stbl, sizes) != TableRead::kRead || sizes.count() > maxSamples)
        return false;
    places.assign(sizes.count(), SamplePlace{});
    for (uint32_t i = 0; i < sizes.count(); ++i) places[i].size = sizes.at(i);
    return true;
}

// Entries beyond the last sample are ignored, while too few make it fail. With 3 samples, the runs
// (2, 500) and (5, 800) give 500, 500, 800.
bool readDeltas(const Box& stbl, std::vector<SamplePlace>& places) {
    TimeToSample stts;
    if (readTimeToSample(stbl, stts) != TableRead::kRead)
        return false;
    size_t sample = 0;
    for (uint32_t run = 0; run < stts.count() && sample < places.size(); ++run) {
        const uint32_t runLength = stts.sampleCount(run);
        const uint32_t delta = stts.delta(run);
        for (uint32_t i = 0; i < runLength && sample < places.size(); ++i) places[sample++].delta = delta;
    }
    return sample == places.size();
}

// Each `stsc` run must start after the one before it, at chunk 1 or later.
bool readOffsets(const Box& stbl, std::vector<SamplePlace>& places) {
    ChunkOffsets chunkOffsets;
    SampleToChunk stsc;
    if (readChunkOffsets(stbl, chunkOffsets) != TableRead::kRead ||
        readSampleToChunk(stbl, stsc) != TableRead::kRead)
        return false;
    size_t sample = 0;
    const uint64_t chunkCount = chunkOffsets.count();
    for (uint32_t run = 0; run < stsc.count() && sample < places.size(); ++run) {
        const uint64_t firstChunk = stsc.firstChunk(run);
        const uint32_t perChunk = stsc.samplesPerChunk(run);
        // A run lasts until the next one starts, and the last run through the final chunk. With 5
        // chunks and runs starting at 1 and 4, the first covers chunks 1 to 3 and the second 4 and
        // 5. The 64-bit type keeps chunkCount + 1 from wrapping.
        uint64_t endChunk = run + 1 < stsc.count() ? stsc.firstChunk(run + 1) : chunkCount + 1;
        if (firstChunk == 0 || endChunk <= firstChunk)
            return false;
        if (endChunk > chunkCount + 1)
            endChunk = chunkCount + 1;
        for (uint64_t chunk = firstChunk; chunk < endChunk && sample < places.size(); ++chunk) {
            // Chunk numbers start at 1, table indices at 0. Within a chunk the samples lie back to
            // back, so each offset is the previous one plus the previous size.
            uint64_t offset = chunkOffsets.at(uint32_t(chunk - 1));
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
