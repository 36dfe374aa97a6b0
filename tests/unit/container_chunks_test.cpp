// Where the layer believes each track's samples lie: the ranges the save
// must never write over, from chunk offsets, samples per chunk and sizes.
#include <gtest/gtest.h>

#include "container_fixture.h"
#include "mp4/chunk_extents.h"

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
