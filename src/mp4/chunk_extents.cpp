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

namespace {

// Walks the chunks of one `stbl` in table order, giving the byte range of
// each chunk that holds any bytes. Holds views of the tables, nothing else.
class ChunkCursor {
public:
    enum class Step { range, end, malformed };

    // False when a table is malformed.
    bool start(const Box& stbl) {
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

    // malformed: a range that does not fit in 64 bits.
    Step next(ByteRange& range) {
        while (chunk_ < chunkCount_) {
            // Advance to the last run whose first chunk is at or before this one.
            while (run_ + 1 < runs_.count() && runs_.firstChunk(run_ + 1) <= chunk_ + 1) ++run_;
            uint32_t perChunk = runs_.count() == 0 ? 0 : runs_.samplesPerChunk(run_);
            if (runs_.count() != 0 && runs_.firstChunk(run_) > chunk_ + 1)
                perChunk = 0;
            const uint32_t samples = std::min(perChunk, sizes_.count() - nextSample_);
            const uint64_t begin = offsets_.at(chunk_);
            const uint64_t length = sizes_.sum(nextSample_, samples);
            nextSample_ += samples;
            ++chunk_;
            if (length == 0)
                continue;
            if (begin > UINT64_MAX - length)
                return Step::malformed;
            range = {begin, begin + length};
            return Step::range;
        }
        return Step::end;
    }

private:
    ChunkOffsets offsets_;
    SampleToChunk runs_;
    SampleSizes sizes_;
    uint32_t chunkCount_ = 0;
    uint32_t chunk_ = 0;
    uint32_t run_ = 0;
    uint32_t nextSample_ = 0;
};

// Adds a range to a list sorted by begin, joining it to the last range when
// they touch or overlap.
void appendMerged(std::vector<ByteRange>& merged, const ByteRange& range) {
    if (!merged.empty() && range.begin <= merged.back().end) {
        merged.back().end = std::max(merged.back().end, range.end);
    } else {
        merged.push_back(range);
    }
}

// One track's chunks for the merge: walked from the tables when they come in
// file order (the usual case, which costs no memory), else listed and sorted.
struct TrackChunks {
    ChunkCursor cursor;
    std::vector<ByteRange> sorted;
    size_t nextSorted = 0;
    bool fromList = false;

    ChunkCursor::Step next(ByteRange& range) {
        if (!fromList)
            return cursor.next(range);
        if (nextSorted == sorted.size())
            return ChunkCursor::Step::end;
        range = sorted[nextSorted++];
        return ChunkCursor::Step::range;
    }
};

// Whether the chunks come in file order; false too when a table is malformed
// (`ok` tells which).
bool chunksInOrder(const Box& stbl, bool& ok) {
    ChunkCursor cursor;
    ok = cursor.start(stbl);
    if (!ok)
        return false;
    ByteRange range;
    uint64_t previous = 0;
    for (;;) {
        switch (cursor.next(range)) {
            case ChunkCursor::Step::end:
                return true;
            case ChunkCursor::Step::malformed:
                ok = false;
                return false;
            case ChunkCursor::Step::range:
                if (range.begin < previous)
                    return false;
                previous = range.begin;
                break;
        }
    }
}

}  // namespace

bool appendChunkRanges(const Box& stbl, std::vector<ByteRange>& ranges) {
    ChunkCursor cursor;
    if (!cursor.start(stbl))
        return false;
    const size_t firstOfTrack = ranges.size();
    ByteRange range;
    for (;;) {
        switch (cursor.next(range)) {
            case ChunkCursor::Step::end:
                return true;
            case ChunkCursor::Step::malformed:
                return false;
            case ChunkCursor::Step::range:
                // Chunks that follow each other directly make one range.
                if (ranges.size() > firstOfTrack && ranges.back().end == range.begin) {
                    ranges.back().end = range.end;
                } else {
                    ranges.push_back(range);
                }
                break;
        }
    }
}

bool chunkRanges(const Box& moov, std::vector<ByteRange>& ranges) {
    ranges.clear();
    // The tracks' chunks are merged as they are walked, so that a file of
    // many interleaved chunks (a long video: one chunk per frame) costs the
    // merged ranges, not a list of every chunk; a heap over the tracks keeps
    // a file of many tracks n log n.
    std::vector<TrackChunks> tracks;
    const bool readable = forEachSampleTable(moov, [&](const Box& stbl) {
        bool ok = false;
        const bool inOrder = chunksInOrder(stbl, ok);
        if (!ok)
            return false;
        tracks.emplace_back();
        TrackChunks& track = tracks.back();
        if (inOrder)
            return track.cursor.start(stbl);
        track.fromList = true;
        if (!appendChunkRanges(stbl, track.sorted))
            return false;
        std::sort(track.sorted.begin(), track.sorted.end(),
                  [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
        return true;
    });
    if (!readable)
        return false;
    using Head = std::pair<ByteRange, size_t>;  // a track's next range, and the track
    auto later = [](const Head& a, const Head& b) { return a.first.begin > b.first.begin; };
    std::vector<Head> heads;
    for (size_t i = 0; i < tracks.size(); ++i) {
        ByteRange range;
        if (tracks[i].next(range) == ChunkCursor::Step::range)
            heads.push_back({range, i});
    }
    std::make_heap(heads.begin(), heads.end(), later);
    while (!heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), later);
        Head& head = heads.back();
        appendMerged(ranges, head.first);
        if (tracks[head.second].next(head.first) == ChunkCursor::Step::range) {
            std::push_heap(heads.begin(), heads.end(), later);
        } else {
            heads.pop_back();
        }
    }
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
