#include "mp4/tracks/chunk_extents.h"

#include <algorithm>
#include <cstddef>

#include "mp4/movie/sample_tables.h"
#include "mp4/movie/track_header.h"
#include "mp4/tracks/chunk_walk.h"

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

// Adds a range to a list sorted by begin, joining it to the last range when
// they touch or overlap. The result does not depend on the order of ranges
// that begin at the same byte.
void appendMerged(std::vector<ByteRange>& merged, const ByteRange& range) {
    if (!merged.empty() && range.begin <= merged.back().end) {
        merged.back().end = std::max(merged.back().end, range.end);
    } else {
        merged.push_back(range);
    }
}

// Chunks walked at a time from one track: enough that the merge seldom
// refills, few enough that a file of many tracks holds little.
constexpr size_t kWalkBatch = 256;

enum class Pending { ranges, end, malformed };

// One track's chunks for the merge: walked from its tables a batch at a
// time, or, once the walk found them out of file order, listed and sorted.
struct TrackChunks {
    const Box* stbl = nullptr;
    ChunkWalk walk;
    bool outOfOrder = false;
    bool walked = false;            // the walk has given its last batch
    std::vector<ByteRange> chunks;  // [next, filled) are still to merge
    size_t next = 0;
    size_t filled = 0;

    // A walk that meets a chunk before the one it gave last stops there.
    Pending pending() {
        if (next < filled)
            return Pending::ranges;
        if (walked)
            return Pending::end;
        if (chunks.empty())
            chunks.resize(std::min<size_t>(kWalkBatch, std::max<uint32_t>(walk.chunksLeft(), 1)));
        ChunkWalk::Stop stop;
        next = 0;
        filled = walk.fill(chunks.data(), chunks.size(), stop);
        if (stop == ChunkWalk::Stop::malformed)
            return Pending::malformed;
        outOfOrder = stop == ChunkWalk::Stop::backwards;
        walked = stop != ChunkWalk::Stop::full;
        return filled != 0 ? Pending::ranges : Pending::end;
    }

    uint64_t nextBegin() const { return chunks[next].begin; }
};

// Merges the track's chunks that begin at or before `limit` (where another
// track's next chunk begins); says whether it has more.
Pending mergeUpTo(TrackChunks& track, uint64_t limit, std::vector<ByteRange>& ranges) {
    for (;;) {
        const Pending pending = track.pending();
        if (pending != Pending::ranges)
            return pending;
        while (track.next < track.filled && track.chunks[track.next].begin <= limit)
            appendMerged(ranges, track.chunks[track.next++]);
        if (track.next < track.filled)
            return Pending::ranges;
    }
}

constexpr size_t kScannedTracks = 8;

// A few tracks (the usual video and audio, whose chunks take turns) find
// the earliest next chunk by a scan over the tracks' batches.
bool scanMerge(std::vector<TrackChunks*>& live, std::vector<ByteRange>& ranges) {
    while (live.size() == 2) {
        // Two tracks merge their batches head to head until one runs out.
        TrackChunks& a = *live[0];
        TrackChunks& b = *live[1];
        const ByteRange* nextA = a.chunks.data() + a.next;
        const ByteRange* nextB = b.chunks.data() + b.next;
        const ByteRange* const endA = a.chunks.data() + a.filled;
        const ByteRange* const endB = b.chunks.data() + b.filled;
        while (nextA != endA && nextB != endB)
            appendMerged(ranges, nextA->begin <= nextB->begin ? *nextA++ : *nextB++);
        a.next = size_t(nextA - a.chunks.data());
        b.next = size_t(nextB - b.chunks.data());
        TrackChunks& emptied = nextA == endA ? a : b;
        switch (emptied.pending()) {
            case Pending::ranges:
                break;
            case Pending::end:
                live.erase(live.begin() + (&emptied == &a ? 0 : 1));
                break;
            case Pending::malformed:
                return false;
        }
    }
    while (!live.empty()) {
        size_t first = 0;
        for (size_t i = 1; i < live.size(); ++i) {
            if (live[i]->nextBegin() < live[first]->nextBegin())
                first = i;
        }
        TrackChunks& track = *live[first];
        appendMerged(ranges, track.chunks[track.next++]);
        if (track.next < track.filled)
            continue;
        switch (track.pending()) {
            case Pending::ranges:
                break;
            case Pending::end:
                live.erase(live.begin() + std::ptrdiff_t(first));
                break;
            case Pending::malformed:
                return false;
        }
    }
    return true;
}

// Many tracks keep a heap of where their next chunks begin; the track whose
// next chunk comes first gives its chunks up to the next chunk of another.
bool heapMerge(std::vector<TrackChunks*>& live, std::vector<ByteRange>& ranges) {
    using Head = std::pair<uint64_t, TrackChunks*>;  // where a track's next chunk begins, and the track
    const auto later = [](const Head& a, const Head& b) { return a.first > b.first; };
    std::vector<Head> heads;
    for (TrackChunks* track : live) heads.push_back({track->nextBegin(), track});
    std::make_heap(heads.begin(), heads.end(), later);
    while (!heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), later);
        TrackChunks& track = *heads.back().second;
        heads.pop_back();
        const uint64_t limit = heads.empty() ? UINT64_MAX : heads.front().first;
        switch (mergeUpTo(track, limit, ranges)) {
            case Pending::ranges:
                heads.push_back({track.nextBegin(), &track});
                std::push_heap(heads.begin(), heads.end(), later);
                break;
            case Pending::end:
                break;
            case Pending::malformed:
                return false;
        }
    }
    return true;
}

// Merges the tracks' chunks in order of their first byte; false for a
// range that does not fit in 64 bits.
bool mergeTracks(std::vector<TrackChunks>& tracks, std::vector<ByteRange>& ranges) {
    ranges.clear();
    std::vector<TrackChunks*> live;
    for (TrackChunks& track : tracks) {
        switch (track.pending()) {
            case Pending::ranges:
                live.push_back(&track);
                break;
            case Pending::end:
                break;
            case Pending::malformed:
                return false;
        }
    }
    return live.size() <= kScannedTracks ? scanMerge(live, ranges) : heapMerge(live, ranges);
}

}  // namespace

bool appendChunkRanges(const Box& stbl, std::vector<ByteRange>& ranges) {
    ChunkWalk walk;
    if (!walk.start(stbl, false))
        return false;
    const size_t firstOfTrack = ranges.size();
    ByteRange batch[kWalkBatch];
    for (;;) {
        ChunkWalk::Stop stop;
        const size_t given = walk.fill(batch, kWalkBatch, stop);
        for (size_t i = 0; i < given; ++i) {
            // Chunks that follow each other directly make one range.
            if (ranges.size() > firstOfTrack && ranges.back().end == batch[i].begin) {
                ranges.back().end = batch[i].end;
            } else {
                ranges.push_back(batch[i]);
            }
        }
        if (stop != ChunkWalk::Stop::full)
            return stop == ChunkWalk::Stop::end;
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
        return tracks.back().walk.start(stbl, true);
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
            track.walk.start(stbl, true);
            continue;
        }
        track.walked = true;
        if (!appendChunkRanges(stbl, track.chunks))
            return false;
        std::sort(track.chunks.begin(), track.chunks.end(),
                  [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
        track.filled = track.chunks.size();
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
