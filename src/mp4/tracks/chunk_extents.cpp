#include "mp4/tracks/chunk_extents.h"

#include <algorithm>
#include <cstddef>

#include "mp4/movie/track_header.h"
#include "mp4/movie/sample_tables.h"

namespace zel::mp4 {

namespace {

// Visits each `trak` that has a sample table, with that table.
template <typename Visit>
bool forEachTrackTable(const Box& moov, Visit visit) {
    for (const Box& trak : moov.children) {
        if (trak.type != fourCc("trak"))
            continue;
        const Box* stbl = trak.find({fourCc("mdia"), fourCc("minf"), fourCc("stbl")});
        if (stbl && stbl->isContainer && !visit(trak, *stbl))
            return false;
    }
    return true;
}

template <typename Visit>
bool forEachSampleTable(const Box& moov, Visit visit) {
    return forEachTrackTable(moov, [&](const Box&, const Box& stbl) { return visit(stbl); });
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
            if (uint64_t(chunk_) + 1 >= recheckAt_)
                enterRun();
            const uint32_t samples = std::min(perChunk_, sizes_.count() - nextSample_);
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
    // Advances to the last run whose first chunk is at or before this one,
    // and notes the chunk (numbered from 1) at which that can next change:
    // the next run's first chunk, or this run's own while it lies ahead. A
    // long track is mostly chunks within one run, which then read no run.
    void enterRun() {
        const uint32_t runs = runs_.count();
        const uint64_t chunk = uint64_t(chunk_) + 1;
        while (run_ + 1 < runs && runs_.firstChunk(run_ + 1) <= chunk) ++run_;
        const bool started = runs != 0 && runs_.firstChunk(run_) <= chunk;
        perChunk_ = started ? runs_.samplesPerChunk(run_) : 0;
        recheckAt_ = run_ + 1 < runs ? runs_.firstChunk(run_ + 1) : UINT64_MAX;
        if (runs != 0 && !started)
            recheckAt_ = std::min<uint64_t>(recheckAt_, runs_.firstChunk(run_));
    }

    ChunkOffsets offsets_;
    SampleToChunk runs_;
    SampleSizes sizes_;
    uint32_t chunkCount_ = 0;
    uint32_t chunk_ = 0;
    uint32_t run_ = 0;
    uint32_t nextSample_ = 0;
    uint32_t perChunk_ = 0;   // samples in each chunk of the current run
    uint64_t recheckAt_ = 0;  // 0: the first chunk enters its run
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

// One track's chunks for the merge: walked from its tables, or, once the
// walk found them out of file order, listed and sorted.
struct TrackChunks {
    const Box* stbl = nullptr;
    ChunkCursor cursor;
    uint64_t lastBegin = 0;
    bool outOfOrder = false;
    bool fromList = false;
    std::vector<ByteRange> sorted;
    size_t nextSorted = 0;

    // A walk that meets a chunk before the one it gave last stops there.
    ChunkCursor::Step next(ByteRange& range) {
        if (fromList) {
            if (nextSorted == sorted.size())
                return ChunkCursor::Step::end;
            range = sorted[nextSorted++];
            return ChunkCursor::Step::range;
        }
        const ChunkCursor::Step step = cursor.next(range);
        if (step != ChunkCursor::Step::range)
            return step;
        if (range.begin < lastBegin) {
            outOfOrder = true;
            return ChunkCursor::Step::end;
        }
        lastBegin = range.begin;
        return step;
    }
};

constexpr size_t kScannedTracks = 8;

// Merges the tracks' chunks in order of their first byte through a heap
// over the tracks; false for a range that does not fit in 64 bits.
bool mergeTracks(std::vector<TrackChunks>& tracks, std::vector<ByteRange>& ranges) {
    ranges.clear();
    using Head = std::pair<ByteRange, size_t>;  // a track's next range, and the track
    auto later = [](const Head& a, const Head& b) { return a.first.begin > b.first.begin; };
    std::vector<Head> heads;
    for (size_t i = 0; i < tracks.size(); ++i) {
        ByteRange range;
        switch (tracks[i].next(range)) {
            case ChunkCursor::Step::range:
                heads.push_back({range, i});
                break;
            case ChunkCursor::Step::end:
                break;
            case ChunkCursor::Step::malformed:
                return false;
        }
    }
    // A few tracks (the usual video and audio) find the earliest head by a
    // scan, which costs less per chunk than keeping a heap; many keep one,
    // its earliest head popped to the back.
    const bool scan = heads.size() <= kScannedTracks;
    if (!scan)
        std::make_heap(heads.begin(), heads.end(), later);
    while (!heads.empty()) {
        size_t first = 0;
        if (scan) {
            for (size_t i = 1; i < heads.size(); ++i) {
                if (heads[i].first.begin < heads[first].first.begin)
                    first = i;
            }
        } else {
            std::pop_heap(heads.begin(), heads.end(), later);
            first = heads.size() - 1;
        }
        Head& head = heads[first];
        appendMerged(ranges, head.first);
        switch (tracks[head.second].next(head.first)) {
            case ChunkCursor::Step::range:
                if (!scan)
                    std::push_heap(heads.begin(), heads.end(), later);
                break;
            case ChunkCursor::Step::end:
                heads.erase(heads.begin() + std::ptrdiff_t(first));
                break;
            case ChunkCursor::Step::malformed:
                return false;
        }
    }
    return true;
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

namespace {

// A track whose walk visits more chunks and samples than this is big: its
// chunks are merged as walked and kept from the open; a smaller one is
// walked again by a save. Samples count too: an hour of audio is few chunks
// of a hundred thousand samples, each of whose sizes the walk adds up.
constexpr uint64_t kSmallTrackWalk = 4096;

uint64_t walkLength(const Box& stbl) {
    ChunkOffsets offsets;
    SampleSizes sizes;
    if (readChunkOffsets(stbl, offsets) == TableRead::kMalformed ||
        readSampleSizes(stbl, sizes) == TableRead::kMalformed)
        return UINT64_MAX;
    return uint64_t(offsets.count()) + sizes.count();
}

template <typename Take>
bool mergedChunks(const Box& moov, std::vector<ByteRange>& ranges, Take take);

}  // namespace

bool chunkRanges(const Box& moov, std::vector<ByteRange>& ranges, uint32_t leftOutTrack) {
    return mergedChunks(moov, ranges, [&](const Box& trak, const Box&) {
        return leftOutTrack == 0 || trakTrackId(trak) != leftOutTrack;
    });
}

namespace {

// Sorted ranges, with touching or overlapping ones merged.
void sortAndMerge(std::vector<ByteRange>& ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    std::vector<ByteRange> merged;
    for (const ByteRange& r : ranges) appendMerged(merged, r);
    ranges = std::move(merged);
}

// Lists the chunks of the tracks `take` accepts onto `ranges`, unsorted.
template <typename Take>
bool listChunks(const Box& moov, std::vector<ByteRange>& ranges, Take take) {
    return forEachTrackTable(moov, [&](const Box& trak, const Box& stbl) {
        return !take(trak, stbl) || appendChunkRanges(stbl, ranges);
    });
}

}  // namespace

bool chunkRangesAtOpen(const Box& moov, std::vector<ByteRange>& all, BigTrackChunks& big) {
    big = BigTrackChunks{};
    bool usable = true;
    std::vector<uint32_t> ids;
    forEachTrackTable(moov, [&](const Box& trak, const Box& stbl) {
        const uint32_t id = trakTrackId(trak);
        // Tracks are told apart by their IDs: none may be missing or repeated.
        usable = usable && id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end();
        ids.push_back(id);
        if (walkLength(stbl) > kSmallTrackWalk)
            big.ids.push_back(id);
        return true;
    });
    auto isBig = [&](const Box& trak, const Box&) {
        return std::find(big.ids.begin(), big.ids.end(), trakTrackId(trak)) != big.ids.end();
    };
    if (!usable)
        return chunkRanges(moov, all);
    if (!mergedChunks(moov, big.ranges, isBig))
        return false;
    all = big.ranges;
    if (!listChunks(moov, all, [&](const Box& trak, const Box& stbl) { return !isBig(trak, stbl); }))
        return false;
    sortAndMerge(all);
    big.usable = true;
    return true;
}

bool keptChunksFrom(const Box& moov, const BigTrackChunks& big, uint32_t leftOutTrack,
                    std::vector<ByteRange>& ranges) {
    if (!big.usable)
        return false;
    if (std::find(big.ids.begin(), big.ids.end(), leftOutTrack) != big.ids.end())
        return false;
    auto leftOut = [&](uint32_t id) { return leftOutTrack != 0 && id == leftOutTrack; };
    auto isBig = [&](uint32_t id) { return std::find(big.ids.begin(), big.ids.end(), id) != big.ids.end(); };
    size_t bigSeen = 0;
    bool fits = true;
    forEachTrackTable(moov, [&](const Box& trak, const Box& stbl) {
        const uint32_t id = trakTrackId(trak);
        if (isBig(id))
            ++bigSeen;
        else if (!leftOut(id) && walkLength(stbl) > kSmallTrackWalk)
            fits = false;
        return true;
    });
    // Each big track is there once, as at the open (IDs were unique then).
    if (!fits || bigSeen != big.ids.size())
        return false;
    ranges = big.ranges;
    const bool listed = listChunks(moov, ranges, [&](const Box& trak, const Box&) {
        const uint32_t id = trakTrackId(trak);
        return !leftOut(id) && !isBig(id);
    });
    if (!listed)
        return false;
    sortAndMerge(ranges);
    return true;
}

namespace {

template <typename Take>
bool mergedChunks(const Box& moov, std::vector<ByteRange>& ranges, Take take) {
    // The tracks' chunks are merged as they are walked, so that a file of
    // many interleaved chunks (a long video: one chunk per frame) costs the
    // merged ranges, not a list of every chunk; the heap keeps a file of many
    // tracks n log n.
    std::vector<TrackChunks> tracks;
    const bool readable = forEachTrackTable(moov, [&](const Box& trak, const Box& stbl) {
        if (!take(trak, stbl))
            return true;
        tracks.emplace_back();
        tracks.back().stbl = &stbl;
        return tracks.back().cursor.start(stbl);
    });
    if (!readable || !mergeTracks(tracks, ranges))
        return false;
    if (std::none_of(tracks.begin(), tracks.end(), [](const TrackChunks& t) { return t.outOfOrder; }))
        return true;
    // Every track out of order was found by the first walk, which went on to
    // the end of the others: list and sort those, walk the rest again.
    for (TrackChunks& track : tracks) {
        const Box& stbl = *track.stbl;
        const bool list = track.outOfOrder;
        track = TrackChunks{};
        track.stbl = &stbl;
        if (!list) {
            track.cursor.start(stbl);
            continue;
        }
        track.fromList = true;
        if (!appendChunkRanges(stbl, track.sorted))
            return false;
        std::sort(track.sorted.begin(), track.sorted.end(),
                  [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    }
    return mergeTracks(tracks, ranges);
}

}  // namespace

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
