// Opening files: what both opens refuse, and that every layout met in real
// files opens, reads its tracks and survives a save with everything else kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "container_fixture.h"

namespace zel::test {
namespace {

Bytes withByte(Bytes bytes, size_t at, uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

uint64_t offsetOf(const Bytes& file, const char* type) {
    for (const TopBox& box : topBoxes(file)) {
        if (box.type == type)
            return box.offset;
    }
    ADD_FAILURE() << "no " << type;
    return 0;
}

// Offset of the first occurrence of a 4-character code (the type field of a box).
size_t findCode(const Bytes& bytes, const char* code) {
    for (size_t i = 4; i + 4 <= bytes.size(); ++i) {
        if (std::equal(code, code + 4, bytes.begin() + i))
            return i;
    }
    ADD_FAILURE() << "no " << code;
    return 0;
}

TEST(ContainerOpen, refusesWhatIsNotAReadableMp4) {
    TempDir dir;
    const Bytes good = buildFile(FileSpec{});
    const size_t mvhdType = findCode(good, "mvhd");
    const size_t stcoType = findCode(good, "stco");
    const uint64_t moovOffset = offsetOf(good, "moov");

    FileSpec cut;
    cut.moovFirst = true;
    cut.truncateAfterMoov = true;
    cut.truncateBytes = 10;
    BoxSpec deep = leaf("Xtra");
    for (unsigned i = 0; i < mp4::kMaxBoxDepth; ++i) deep = container("udta", {deep});
    FileSpec tooDeep;
    tooDeep.extraMoovChildren = {deep};
    Bytes hugeMoov = serialize(ftyp());
    appendBe32(hugeMoov, 1);
    appendString(hugeMoov, "moov");
    appendBe64(hugeMoov, (256ull << 20) + 32);

    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"text", bytesOf("this is a text file, not a movie\n")},
        {"noMoov", serialize({ftyp(), freeBox(64), leaf("mdat", Bytes(100, 1))})},
        {"moovWithoutMvhd", withByte(good, mvhdType, 'X')},
        {"moovCutShort", buildFile(cut)},
        {"topBoxSmallerThanHeader", withByte(good, 3, 4)},
        {"childRunsPastMoov", withByte(good, mvhdType - 2, 0x7F)},
        {"chunkCountBeyondItsBytes", withByte(good, stcoType + 8, 0x40)},
        {"moovSizeZeroChild", withByte(withByte(good, mvhdType - 1, 0), mvhdType - 2, 0)},
        {"nestingTooDeep", buildFile(tooDeep)},
        {"moovBeyondLimit", hugeMoov},
    };
    ASSERT_GT(moovOffset, 0u);
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::string path = writeBuilt(dir, name, bytes);
        if (std::string(name) == "moovBeyondLimit") {
            ASSERT_EQ(truncate(path.c_str(), (256 << 20) + 200), 0);
        }
        Handle read(MP4Read(path.c_str()));
        Handle modify(MP4Modify(path.c_str(), 0));
        EXPECT_FALSE(read);
        EXPECT_FALSE(modify);
    }
    EXPECT_FALSE(Handle(MP4Read(dir.file("missing").c_str())));
    EXPECT_FALSE(Handle(MP4Modify(dir.file("missing").c_str(), 0)));
    EXPECT_FALSE(Handle(MP4Read(dir.path().c_str())));
    EXPECT_FALSE(Handle(MP4Modify(dir.path().c_str(), 0)));
    EXPECT_FALSE(Handle(MP4Read(nullptr)));
    // The same file unharmed opens, so each case above fails for its own fault.
    std::string path = writeBuilt(dir, "good", good);
    EXPECT_TRUE(Handle(MP4Read(path.c_str())));
}

TEST(ContainerOpen, truncatedFilesOpenForReadingOnly) {
    TempDir dir;
    FileSpec midMdat;
    midMdat.moovFirst = true;
    midMdat.truncateBytes = 100;  // the last mdat claims more than the file holds
    Bytes fragment = buildFile(FileSpec{});
    fragment.insert(fragment.end(), {0, 0, 0});  // a header cut off after 3 bytes
    for (const auto& [name, bytes] :
         {std::pair{"midMdat", buildFile(midMdat)}, std::pair{"fragment", fragment}}) {
        SCOPED_TRACE(name);
        std::string path = writeBuilt(dir, name, bytes);
        Handle read(MP4Read(path.c_str()));
        ASSERT_TRUE(read);
        EXPECT_EQ(MP4GetNumberOfTracks(read.get(), nullptr, 0), 1u);
        EXPECT_FALSE(Handle(MP4Modify(path.c_str(), 0)));
    }
    // What a crash during an append leaves: a last `free` box past the end.
    Bytes interrupted = buildFile(FileSpec{});
    appendBe32(interrupted, 5000);
    appendString(interrupted, "free");
    interrupted.resize(interrupted.size() + 100);
    std::string path = writeBuilt(dir, "interrupted", interrupted);
    EXPECT_TRUE(Handle(MP4Modify(path.c_str(), 0)));
}

TEST(ContainerOpen, modifyRefusesAFileItMayNotWrite) {
    TempDir dir;
    std::string path = writeBuilt(dir, "locked.m4a", buildFile(FileSpec{}));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // Permissions do not bind root; the immutable attribute does.
    const bool immutable =
        geteuid() == 0 && runCommand("chattr +i " + shellQuote(path) + " 2>/dev/null").exitStatus == 0;
    if (geteuid() == 0 && !immutable)
        GTEST_SKIP() << "no way to make a file unwritable for root here";
    EXPECT_TRUE(Handle(MP4Read(path.c_str())));
    EXPECT_FALSE(Handle(MP4Modify(path.c_str(), 0)));
    if (immutable)
        runCommand("chattr -i " + shellQuote(path));
}

// A lease (a file server's hold on a file) makes a non-blocking open fail
// at once; the open waits for the holder to let go, as a blocking one would.
TEST(ContainerOpen, anOpenWaitsForALeaseToBeLetGo) {
    TempDir dir;
    const std::string path = writeBuilt(dir, "leased.m4a", buildFile(FileSpec{}));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // The break notice is a signal, which would end the holder.
        signal(SIGIO, SIG_IGN);
        const int descriptor = open(path.c_str(), O_RDONLY);
        const char leased = descriptor >= 0 && fcntl(descriptor, F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &leased, 1);
        usleep(300 * 1000);
        fcntl(descriptor, F_SETLEASE, F_UNLCK);
        _exit(0);
    }
    char leased = 'n';
    ASSERT_EQ(read(ready[0], &leased, 1), 1);
    close(ready[0]);
    close(ready[1]);
    if (leased == 'y') {
        Handle handle(MP4Modify(path.c_str(), 0));
        EXPECT_TRUE(handle);
    }
    waitpid(holder, nullptr, 0);
    if (leased != 'y')
        GTEST_SKIP() << "no lease could be taken here";
}

TEST(ContainerOpen, modifyWritesNothingAtOpen) {
    TempDir dir;
    FileSpec shape;
    shape.moovFirst = true;
    const Bytes original = buildFile(shape);
    std::string path = writeBuilt(dir, "front.m4a", original);
    {
        Handle handle(MP4Modify(path.c_str(), 0));
        ASSERT_TRUE(handle);
        // A host that dies with the handle open leaves the file as it was.
        EXPECT_EQ(readFile(path), original);
    }
    EXPECT_EQ(readFile(path), original);
}

TEST(ContainerOpen, secondMoovIsDeadSpace) {
    TempDir dir;
    FileSpec shape;
    shape.items = {textItem("\xA9nam", "Live")};
    BuiltFile built = buildLaidOut(shape);
    FileSpec other;
    other.items = {textItem("\xA9nam", "Dead one")};
    other.tracks[0].timeScale = 8000;
    BuiltFile dead = buildLaidOut(other);
    Bytes bytes = built.bytes;
    bytes.insert(bytes.end(), dead.bytes.begin() + dead.moovOffset,
                 dead.bytes.begin() + dead.moovOffset + dead.moovSize);
    std::string path = writeBuilt(dir, "two.m4a", bytes);
    Handle handle(MP4Modify(path.c_str(), 0));
    ASSERT_TRUE(handle);
    EXPECT_EQ(MP4GetTrackTimeScale(handle.get(), 1), 44100u);
    EXPECT_EQ(handle.file().topLevel[handle.file().moovIndex].offset, built.moovOffset);
}

}  // namespace
}  // namespace zel::test
