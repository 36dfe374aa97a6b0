// Where the layer believes each track's samples lie: the ranges the save
// must never write over, from chunk offsets, samples per chunk and sizes.
#include <gtest/gtest.h>

#include <algorithm>

#include "container_fixture.h"
#include "mp4/tracks/chunk_extents.h"

namespace zel::test {
namespace {

using mp4::ByteRange;

std::optional<mp4::Box> parsedMoov(const BuiltFile& built) {
    mp4::Box moov;
    const uint64_t header = readBe32(built.bytes.data() + built.moovOffset) == 1 ? 16 : 8;
    if (!mp4::parseMoov(built.bytes.data() + built.moovOffset + header, built.moovSize - header, header == 16,
                        moov)) {
        return std::nullopt;
    }
    return moov;
}

std::vector<std::pair<uint64_t, uint64_t>> pairs(const std::vector<ByteRange>& ranges) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (const ByteRange& r : ranges) out.push_back({r.begin, r.end});
    return out;
}

TEST(ContainerChunks, rangesCoverExactlyTheSamplesOfEveryTrack) {
    for (bool co64 : {false, true}) {
        SCOPED_TRACE(co64 ? "co64" : "stco");
        FileSpec shape;
        shape.co64 = co64;
        shape.mdatCount = 2;
        TrackSpec uneven;
        uneven.id = 2;
        uneven.mdatIndex = 1;
        uneven.samplesPerChunk = 2;  // 5 samples: chunks of 2, 2 and 1
        uneven.samples = {Bytes(10, 1), Bytes(300, 2), Bytes(7, 3), Bytes(1, 4), Bytes(55, 5)};
        shape.tracks = {TrackSpec{}, uneven};
        const BuiltFile built = buildLaidOut(shape);
        std::optional<mp4::Box> moov = parsedMoov(built);
        ASSERT_TRUE(moov);
        std::vector<ByteRange> ranges;
        ASSERT_TRUE(mp4::chunkRanges(*moov, ranges));
        const uint64_t first = built.trackDataOffsets[0];
        const uint64_t second = built.trackDataOffsets[1];
        EXPECT_EQ(pairs(ranges),
                  (std::vector<std::pair<uint64_t, uint64_t>>{
                      {first, first + trackMediaBytes(shape.tracks[0]).size()}, {second, second + 373}}));
        EXPECT_TRUE(mp4::overlaps(ranges, second + 372, second + 400));
        EXPECT_FALSE(mp4::overlaps(ranges, second + 373, second + 400));
        EXPECT_FALSE(mp4::overlaps(ranges, 0, first));
    }
}

// A `trak` whose chunks lie at the given offsets, with samples of `size`
// bytes each: one a chunk, or as the `stsc` runs (first chunk, samples per
// chunk) give them.
mp4::Box trakWithChunks(const std::vector<uint32_t>& offsets, uint32_t size,
                        const std::vector<std::pair<uint32_t, uint32_t>>& runs = {{1, 1}}) {
    auto table = [](mp4::FourCc type, std::vector<uint32_t> words) {
        Bytes body;
        for (uint32_t word : words) appendBe32(body, word);
        return mp4::Box::leaf(type, body);
    };
    std::vector<uint32_t> stco = {0, uint32_t(offsets.size())};
    stco.insert(stco.end(), offsets.begin(), offsets.end());
    std::vector<uint32_t> stsc = {0, uint32_t(runs.size())};
    uint32_t samples = 0;
    for (size_t run = 0; run < runs.size(); ++run) {
        stsc.insert(stsc.end(), {runs[run].first, runs[run].second, 1});
        const uint32_t end = run + 1 < runs.size() ? runs[run + 1].first : uint32_t(offsets.size()) + 1;
        samples += (end - runs[run].first) * runs[run].second;
    }
    mp4::Box stbl = mp4::Box::container(mp4::fourCc("stbl"));
    stbl.children.push_back(table(mp4::fourCc("stco"), stco));
    stbl.children.push_back(table(mp4::fourCc("stsc"), stsc));
    stbl.children.push_back(table(mp4::fourCc("stsz"), {0, size, samples}));
    mp4::Box minf = mp4::Box::container(mp4::fourCc("minf"));
    minf.children.push_back(stbl);
    mp4::Box mdia = mp4::Box::container(mp4::fourCc("mdia"));
    mdia.children.push_back(minf);
    mp4::Box trak = mp4::Box::container(mp4::fourCc("trak"));
    trak.children.push_back(mdia);
    return trak;
}

// Tracks whose chunks interleave, tracks out of file order, and many
// tracks all give the sorted union of their chunks.
TEST(ContainerChunks, tracksMergeIntoTheSortedUnionOfTheirChunks) {
    using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;
    struct Case {
        const char* label;
        std::vector<std::vector<uint32_t>> tracks;  // chunk offsets, 10 bytes each
        Ranges expected;
    } cases[] = {
        {"interleaved", {{0, 20, 40}, {10, 30}}, {{0, 50}}},
        {"gaps between", {{0, 40}, {20}}, {{0, 10}, {20, 30}, {40, 50}}},
        {"out of order", {{90, 70, 0}, {80, 200}}, {{0, 10}, {70, 100}, {200, 210}}},
        {"overlapping", {{0, 5}, {3}}, {{0, 15}}},
        {"no chunks", {{}, {5}}, {{5, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        mp4::Box moov = mp4::Box::container(mp4::fourCc("moov"));
        for (const auto& offsets : c.tracks) moov.children.push_back(trakWithChunks(offsets, 10));
        std::vector<ByteRange> ranges;
        ASSERT_TRUE(mp4::chunkRanges(moov, ranges));
        EXPECT_EQ(pairs(ranges), c.expected);
    }

    // 300 tracks, each holding every 300th chunk of a run of 10-byte chunks.
    mp4::Box moov = mp4::Box::container(mp4::fourCc("moov"));
    for (uint32_t track = 0; track < 300; ++track) {
        std::vector<uint32_t> offsets;
        for (uint32_t i = 0; i < 20; ++i) offsets.push_back(1000 + 10 * (track + 300 * i));
        moov.children.push_back(trakWithChunks(offsets, 10));
    }
    std::vector<ByteRange> ranges;
    ASSERT_TRUE(mp4::chunkRanges(moov, ranges));
    EXPECT_EQ(pairs(ranges), (Ranges{{1000, 1000 + 10 * 300 * 20}}));
}

// Tracks of more chunks than the walk takes at a time, in runs of one
// chunk each, give what a sort of every chunk gives.
TEST(ContainerChunks, longWalksMergeLikeASortOfEveryChunk) {
    constexpr uint32_t kChunks = 1000;
    constexpr uint32_t kSize = 10;
    auto spaced = [](uint32_t first, uint32_t step) {
        std::vector<uint32_t> offsets;
        // Every seventh step leaves a gap, so that ranges do not all join.
        for (uint32_t i = 0; i < kChunks; ++i) offsets.push_back(first + step * i + (i / 7) * 5);
        return offsets;
    };
    std::vector<uint32_t> backwards = spaced(100000, 30);
    std::swap(backwards[700], backwards[701]);
    std::vector<std::pair<uint32_t, uint32_t>> alternating;  // 1 sample, then 2, a chunk each
    for (uint32_t chunk = 1; chunk <= kChunks; ++chunk) alternating.push_back({chunk, 1 + chunk % 2});
    struct Track {
        std::vector<uint32_t> offsets;
        std::vector<std::pair<uint32_t, uint32_t>> runs;
    };
    struct Case {
        const char* label;
        std::vector<Track> tracks;
    } cases[] = {
        {"two interleaved", {{spaced(0, 20), {{1, 1}}}, {spaced(10, 20), {{1, 1}}}}},
        {"three interleaved",
         {{spaced(0, 40), {{1, 1}}}, {spaced(10, 40), {{1, 1}}}, {spaced(25, 40), {{1, 1}}}}},
        {"backwards late", {{backwards, {{1, 1}}}, {spaced(100010, 30), {{1, 1}}}}},
        {"alternating runs", {{spaced(0, 40), alternating}, {spaced(30, 40), {{1, 1}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        mp4::Box moov = mp4::Box::container(mp4::fourCc("moov"));
        std::vector<std::pair<uint64_t, uint64_t>> every;
        for (const Track& track : c.tracks) {
            moov.children.push_back(trakWithChunks(track.offsets, kSize, track.runs));
            for (uint32_t i = 0; i < kChunks; ++i) {
                uint32_t samples = track.runs.size() == 1 ? 1 : track.runs[i].second;
                every.push_back({track.offsets[i], track.offsets[i] + kSize * samples});
            }
        }
        std::sort(every.begin(), every.end());
        std::vector<std::pair<uint64_t, uint64_t>> expected;
        for (const auto& range : every) {
            if (!expected.empty() && range.first <= expected.back().second)
                expected.back().second = std::max(expected.back().second, range.second);
            else
                expected.push_back(range);
        }
        ASSERT_GT(expected.size(), 100u);
        std::vector<ByteRange> ranges;
        ASSERT_TRUE(mp4::chunkRanges(moov, ranges));
        EXPECT_EQ(pairs(ranges), expected);
    }
}

TEST(ContainerChunks, countsBeyondTheirBytesAreRefused) {
    FileSpec shape;
    shape.tracks[0].samples = {Bytes(10, 1), Bytes(20, 2), Bytes(30, 3)};  // sizes in a table
    const BuiltFile built = buildLaidOut(shape);
    for (const char* table : {"stsc", "stsz", "stco", "stts"}) {
        SCOPED_TRACE(table);
        BuiltFile broken = built;
        auto at = std::search(broken.bytes.begin(), broken.bytes.end(), table, table + 4);
        ASSERT_NE(at, broken.bytes.end());
        // The count: after the type, 4 bytes of version and flags (and for stsz the constant size).
        const size_t countAt = size_t(at - broken.bytes.begin()) + 8 + (std::string(table) == "stsz" ? 4 : 0);
        broken.bytes[countAt] = 0x01;
        std::optional<mp4::Box> moov = parsedMoov(broken);
        ASSERT_TRUE(moov);
        EXPECT_FALSE(mp4::sampleTablesWellFormed(*moov));
        std::vector<ByteRange> ranges;
        if (std::string(table) != "stts") {
            EXPECT_FALSE(mp4::chunkRanges(*moov, ranges));
        }
    }
    std::optional<mp4::Box> moov = parsedMoov(built);
    ASSERT_TRUE(moov);
    EXPECT_TRUE(mp4::sampleTablesWellFormed(*moov));
}

}  // namespace
}  // namespace zel::test

namespace zel::test {
namespace {

mp4::Box trakWithId(uint32_t id, const std::vector<uint32_t>& offsets, uint32_t size) {
    mp4::Box trak = trakWithChunks(offsets, size);
    Bytes tkhd(12, 0);  // version 0, flags, two times
    appendBe32(tkhd, id);
    tkhd.resize(84, 0);
    trak.children.insert(trak.children.begin(), mp4::Box::leaf(mp4::fourCc("tkhd"), tkhd));
    return trak;
}

// A save takes the big tracks' chunks from the open and walks only the rest
// again: it must come to what a walk of every track would, and fall back to
// that walk when the tracks no longer match the open's.
TEST(ContainerChunks, aSaveReusesTheBigTracksOfTheOpenOnlyWhileTheyMatch) {
    // Track 1 has many chunks, 10 bytes each with a gap of 10; track 2 fills
    // some gaps and track 3 (the chapter track) one more.
    std::vector<uint32_t> many, few = {10, 30, 70000};
    for (uint32_t i = 0; i < 6000; ++i) many.push_back(20 * i);
    mp4::Box moov = mp4::Box::container(mp4::fourCc("moov"));
    moov.children.push_back(trakWithId(1, many, 10));
    moov.children.push_back(trakWithId(2, few, 10));
    moov.children.push_back(trakWithId(3, {50}, 10));

    std::vector<ByteRange> all, expected, kept;
    mp4::BigTrackChunks big;
    ASSERT_TRUE(mp4::chunkRangesAtOpen(moov, all, big));
    ASSERT_TRUE(mp4::chunkRanges(moov, expected));
    EXPECT_EQ(pairs(all), pairs(expected));
    EXPECT_TRUE(big.usable);
    EXPECT_EQ(big.ids, std::vector<uint32_t>{1});
    for (uint32_t leftOut : {0u, 2u, 3u}) {
        SCOPED_TRACE(leftOut);
        ASSERT_TRUE(mp4::keptChunksFrom(moov, big, leftOut, kept));
        ASSERT_TRUE(mp4::chunkRanges(moov, expected, leftOut));
        EXPECT_EQ(pairs(kept), pairs(expected));
    }
    // A new chapter track, and one that replaces track 3.
    moov.children.push_back(trakWithId(4, {90}, 10));
    ASSERT_TRUE(mp4::keptChunksFrom(moov, big, 4, kept));
    ASSERT_TRUE(mp4::chunkRanges(moov, expected, 4));
    EXPECT_EQ(pairs(kept), pairs(expected));
    ASSERT_TRUE(mp4::keptChunksFrom(moov, big, 0, kept));
    ASSERT_TRUE(mp4::chunkRanges(moov, expected));
    EXPECT_EQ(pairs(kept), pairs(expected));

    // Leaving out a big track, a new big track, a big track gone: walk all.
    EXPECT_FALSE(mp4::keptChunksFrom(moov, big, 1, kept));
    mp4::Box grown = moov;
    grown.children.push_back(trakWithId(5, many, 5));
    EXPECT_FALSE(mp4::keptChunksFrom(grown, big, 0, kept));
    mp4::Box shrunk = moov;
    shrunk.children.erase(shrunk.children.begin());
    EXPECT_FALSE(mp4::keptChunksFrom(shrunk, big, 0, kept));

    // Tracks that share an ID cannot be told apart.
    mp4::Box twins = mp4::Box::container(mp4::fourCc("moov"));
    twins.children.push_back(trakWithId(1, many, 10));
    twins.children.push_back(trakWithId(1, few, 10));
    ASSERT_TRUE(mp4::chunkRangesAtOpen(twins, all, big));
    ASSERT_TRUE(mp4::chunkRanges(twins, expected));
    EXPECT_EQ(pairs(all), pairs(expected));
    EXPECT_FALSE(mp4::keptChunksFrom(twins, big, 0, kept));
}

}  // namespace
}  // namespace zel::test
