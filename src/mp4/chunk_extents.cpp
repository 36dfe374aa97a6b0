#include "chunk_extents.h"

#include <algorithm>
#include <cstddef>

#include "sample_tables.h"

namespace zel::mp4 {

namespace {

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
    ChunkOffsets offsets;
    switch (readChunkOffsets(stbl, offsets)) {
        case TableRead::kAbsent:
            return true;
        case TableRead::kMalformed:
        case TableRead::kOnDisk:  // only writable opens list chunks, and they hold every table
            return false;
        case TableRead::kRead:
            break;
    }
    if (offsets.count() == 0)
        return true;
    SampleToChunk runs;
    SampleSizes sizes;
    if (readSampleToChunk(stbl, runs) != TableRead::kRead || readSampleSizes(stbl, sizes) != TableRead::kRead)
        return false;

    const size_t firstOfTrack = ranges.size();
    // The count is backed by the table's bytes. Growing geometrically keeps a
    // file of many small tracks linear: an exact reserve per track would copy
    // every earlier range again.
    const size_t needed = firstOfTrack + offsets.count();
    if (ranges.capacity() < needed)
        ranges.reserve(std::max(needed, 2 * ranges.capacity()));
    uint32_t nextSample = 0;
    uint32_t run = 0;
    for (uint32_t chunk = 0; chunk < offsets.count(); ++chunk) {
        // Advance to the last run whose first chunk is at or before this one.
        while (run + 1 < runs.count() && runs.firstChunk(run + 1) <= chunk + 1) ++run;
        uint32_t perChunk = runs.count() == 0 ? 0 : runs.samplesPerChunk(run);
        if (runs.count() != 0 && runs.firstChunk(run) > chunk + 1)
            perChunk = 0;
        uint32_t samples = std::min(perChunk, sizes.count() - nextSample);
        uint64_t begin = offsets.at(chunk);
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
    // it is not, then merge the tracks' runs pairwise, which is linear for a
    // few tracks and n log n for a file of many.
    std::vector<size_t> starts;
    const bool readable = forEachSampleTable(moov, [&](const Box& stbl) {
        starts.push_back(ranges.size());
        return appendChunkRanges(stbl, ranges);
    });
    if (!readable)
        return false;
    starts.push_back(ranges.size());
    auto byBegin = [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; };
    const auto at = [&](size_t index) { return ranges.begin() + static_cast<std::ptrdiff_t>(index); };
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        if (!std::is_sorted(at(starts[i]), at(starts[i + 1]), byBegin))
            std::sort(at(starts[i]), at(starts[i + 1]), byBegin);
    }
    while (starts.size() > 2) {
        std::vector<size_t> next;
        const size_t runs = starts.size() - 1;
        for (size_t i = 0; i < runs; i += 2) {
            next.push_back(starts[i]);
            if (i + 1 < runs)
                std::inplace_merge(at(starts[i]), at(starts[i + 1]), at(starts[i + 2]), byBegin);
        }
        next.push_back(starts.back());
        starts = std::move(next);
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
        ChunkOffsets offsets;
        SampleToChunk chunkRuns;
        TimeToSample timeRuns;
        SampleSizes sizes;
        return readChunkOffsets(stbl, offsets) != TableRead::kMalformed &&
               readSampleToChunk(stbl, chunkRuns) != TableRead::kMalformed &&
               readTimeToSample(stbl, timeRuns) != TableRead::kMalformed &&
               readSampleSizes(stbl, sizes) != TableRead::kMalformed;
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
