// A save holds one block: its big leaves stay in the tree, and a two-phase
// save's final copy is the temporary copy with the chapter track's chunk
// offsets patched in. Either way the bytes written must be the block built
// for the place, byte for byte.
#include <gtest/gtest.h>

#include "container_fixture.h"
#include "mp4/save/metadata_block.h"

namespace zel::test {
namespace {

Bytes patched(Bytes block, const mp4::BlockPatch& patch) {
    std::copy(patch.bytes.begin(), patch.bytes.end(), block.begin() + patch.at);
    return block;
}

TEST(ContainerBlockPatch, aPatchedBlockIsTheBlockBuiltForItsPlace) {
    TempDir dir;
    FileSpec shape;
    shape.qtChapters = {{"One", 1500}, {"Two", 1500}};
    const std::string path = writeBuilt(dir, "patch.m4a", buildFile(shape));
    Handle handle(MP4Modify(path.c_str(), 0));
    ASSERT_TRUE(handle);
    retitleChapters(handle.file(), 2, {"First", "Second"});
    // Big enough to be written from the tree rather than copied.
    padUdta(handle.file(), 300 * 1024, 0x42);
    mp4::MetadataBlock builder;
    ASSERT_TRUE(builder.prepare(handle.file()));
    ASSERT_TRUE(builder.hasChapterSamples());
    struct Case {
        const char* name;
        uint64_t from;
        uint64_t to;
        bool samePlaceSize;  // both take 32-bit offsets, or both 64-bit
    };
    const Case cases[] = {
        {"to an earlier place", 1 << 20, 4096, true},
        {"to a later place", 4096, 1 << 20, true},
        {"both past 4 GB", 0x100000000ull, 0x180000000ull, true},
        {"across 4 GB", 4096, 0x100000000ull, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes from;
        ASSERT_TRUE(builder.build(handle.file(), c.from, from));
        mp4::BlockPatch patch;
        const bool patchable = builder.patchFor(handle.file(), c.to, patch);
        EXPECT_EQ(patchable, c.samePlaceSize);
        Bytes to;
        ASSERT_TRUE(builder.build(handle.file(), c.to, to));
        mp4::BuiltBlock inPieces;
        ASSERT_TRUE(builder.build(handle.file(), c.to, inPieces));
        EXPECT_GT(inPieces.pieces.size(), 1u);
        EXPECT_EQ(inPieces.joined(), to);
        if (!patchable) {
            EXPECT_NE(to.size(), from.size());
            continue;
        }
        ASSERT_FALSE(patch.bytes.empty());
        ASSERT_LE(patch.at + patch.bytes.size(), from.size());
        EXPECT_NE(from, to);
        EXPECT_EQ(patched(from, patch), to);
    }
    handle.file().modified = false;
}

}  // namespace
}  // namespace zel::test
