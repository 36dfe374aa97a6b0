// Read-only opens leave big payloads in the file: the open reads what the
// box tree needs, each call loads what it uses, and the counts of tables
// left on disk are still checked at open.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mp4/boxes/file_io.h"
#include "support/mp4_builder.h"
#include "unit/chapters_model.h"
#include "unit/tags_fixture.h"

namespace zel::test {
namespace {

// Counts the bytes the layer reads from every file it opens.
uint64_t gBytesRead = 0;

class CountingReads final : public mp4::FileIo {
public:
    explicit CountingReads(std::unique_ptr<mp4::FileIo> inner) : inner_(std::move(inner)) {}
    bool readAt(uint64_t offset, void* buffer, uint64_t size) override {
        gBytesRead += size;
        return inner_->readAt(offset, buffer, size);
    }
    bool writeAt(uint64_t offset, const void* buffer, uint64_t size) override {
        return inner_->writeAt(offset, buffer, size);
    }
    bool truncate(uint64_t size) override { return inner_->truncate(size); }
    bool sync() override { return inner_->sync(); }
    uint64_t size() const override { return inner_->size(); }

private:
    std::unique_ptr<mp4::FileIo> inner_;
};

std::unique_ptr<mp4::FileIo> openCounting(const std::string& path, bool writable) {
    std::unique_ptr<mp4::FileIo> inner = mp4::openStdioFile(path, writable);
    return inner ? std::make_unique<CountingReads>(std::move(inner)) : nullptr;
}

struct ScopedCountingReads {
    ScopedCountingReads() {
        gBytesRead = 0;
        mp4::setFileOpenerForTesting(&openCounting);
    }
    ~ScopedCountingReads() { mp4::setFileOpenerForTesting(nullptr); }
};

// Bytes that no window or head could pass off as the right ones by chance.
Bytes patterned(size_t size, uint32_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = uint8_t(seed >> 16);
    }
    return bytes;
}

size_t findCode(const Bytes& bytes, const char* code) {
    for (size_t i = 4; i + 4 <= bytes.size(); ++i) {
        if (std::equal(code, code + 4, bytes.begin() + long(i)))
            return i;
    }
    ADD_FAILURE() << "no " << code;
    return 0;
}

TEST(ReadOnDemand, aReadOnlyOpenSkipsTheCoverAndFetchReadsEveryImageWhole) {
    TempDir dir;
    const Bytes jpeg = patterned(300 * 1024, 1);
    const Bytes png = patterned(20 * 1024, 2);
    const Bytes small = patterned(100, 3);
    FileSpec spec;
    spec.items = {textItem("\251nam", "Song"), coverItem({{13, jpeg}, {14, png}, {27, small}}, "cover name"),
                  dataItem("\251cmt", 1, Bytes(40 * 1024, 'c'))};
    const std::string path = dir.file("cover.m4a");
    writeFile(path, buildFile(spec));

    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "MP4Read" : "MP4Modify");
        ScopedCountingReads counting;
        OpenedFile file(readOnly ? MP4Read(path.c_str()) : MP4Modify(path.c_str(), 0));
        ASSERT_NE(file.handle(), nullptr);
        if (readOnly) {
            EXPECT_LT(gBytesRead, jpeg.size() / 2) << "the open read the cover";
        } else {
            // Read in pieces through the window, the tree still gives back the bytes.
            EXPECT_EQ(boxBytes(file.file().moov), liveMoovBytes(path));
        }
        TagSet tags;
        ASSERT_TRUE(MP4TagsFetch(tags.get(), file.handle()));
        ASSERT_EQ(tags->artworkCount, 3u);
        const Bytes* expected[] = {&jpeg, &png, &small};
        const MP4TagArtworkType types[] = {MP4_ART_JPEG, MP4_ART_PNG, MP4_ART_BMP};
        for (uint32_t i = 0; i < 3; ++i) {
            const auto* bytes = static_cast<const uint8_t*>(tags->artwork[i].data);
            EXPECT_EQ(Bytes(bytes, bytes + tags->artwork[i].size), *expected[i]) << "image " << i;
            EXPECT_EQ(tags->artwork[i].type, types[i]);
        }
        EXPECT_EQ(textOf(tags->name), "Song");
        EXPECT_EQ(textOf(tags->comments), std::string(40 * 1024, 'c'));
    }
}

// 6,000 chapters of differing lengths give the chapter track tables of
// 24 KB and more, beside an audio track whose tables are larger still.
FileSpec manyChapters(std::vector<Chapter>& expected) {
    FileSpec spec;
    for (uint32_t i = 0; i < 30000; ++i) spec.tracks[0].samples.push_back(Bytes(1 + i % 2, 0x5A));
    spec.tracks[0].duration = 44100 * 7000;
    for (uint32_t i = 0; i < 6000; ++i) {
        const std::string title = "Chapter " + std::to_string(i + 1);
        spec.qtChapters.push_back({title, 1000 + i % 7});
        expected.push_back({title, 1000 + i % 7});
    }
    spec.neroChapters = {{0, "Nero"}};
    return spec;
}

// A handle that outlives a change to its file: what it left on disk is no
// longer read, and the calls that need it fail cleanly.
TEST(ReadOnDemand, payloadsTheFileNoLongerHoldsAreNotRead) {
    struct Case {
        const char* label;
        void (*change)(const std::string& path, const BuiltFile& built);
    } cases[] = {
        {"cut short",
         [](const std::string& path, const BuiltFile& built) {
             ASSERT_EQ(::truncate(path.c_str(), off_t(built.moovOffset + built.moovSize / 2)), 0);
         }},
        {"moov retired by a save",
         [](const std::string& path, const BuiltFile& built) {
             Bytes bytes = built.bytes;
             std::copy_n("free", 4, bytes.begin() + long(built.moovOffset + 4));
             writeFile(path, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::vector<Chapter> expected;
        FileSpec spec = manyChapters(expected);
        spec.items = {coverItem({{13, patterned(100 * 1024, 4)}})};
        const BuiltFile built = buildLaidOut(spec);
        const std::string path = dir.file("changed.m4a");
        writeFile(path, built.bytes);
        OpenedFile file(MP4Read(path.c_str()));
        ASSERT_NE(file.handle(), nullptr);
        c.change(path, built);
        TagSet tags;
        EXPECT_FALSE(MP4TagsFetch(tags.get(), file.handle()));
        EXPECT_EQ(tags->artworkCount, 0u);
        // The file is no longer the one the handle parsed, so it reads no
        // chapters at all rather than a mix of then and now.
        EXPECT_EQ(readChapters(file.handle()).kind, MP4ChapterTypeNone);
    }
}

TEST(ReadOnDemand, chapterTrackTablesLeftOnDiskAreLoadedForReading) {
    TempDir dir;
    std::vector<Chapter> expected;
    const BuiltFile built = buildLaidOut(manyChapters(expected));
    const std::string path = dir.file("chapters.m4a");
    writeFile(path, built.bytes);

    OpenedFile file(MP4Read(path.c_str()));
    ASSERT_NE(file.handle(), nullptr);
    ReadResult read = readChapters(file.handle());
    EXPECT_EQ(read.kind, MP4ChapterTypeQt);
    EXPECT_EQ(read.chapters, expected);

    // Only the chapter track's tables were loaded; the audio track's 120 KB of
    // sample sizes stay in the file.
    auto sampleSizes = [&](size_t trakIndex) -> const mp4::Box* {
        size_t seen = 0;
        for (const mp4::Box& trak : file.file().moov.children) {
            if (trak.type == mp4::fourCc("trak") && seen++ == trakIndex)
                return trak.find(
                    {mp4::fourCc("mdia"), mp4::fourCc("minf"), mp4::fourCc("stbl"), mp4::fourCc("stsz")});
        }
        return nullptr;
    };
    ASSERT_NE(sampleSizes(0), nullptr);
    ASSERT_NE(sampleSizes(1), nullptr);
    EXPECT_NE(sampleSizes(0)->onDisk, nullptr);
    EXPECT_EQ(sampleSizes(1)->onDisk, nullptr);
    EXPECT_EQ(sampleSizes(1)->payload.size(), 12u + 4 * 6000);
}

// A table left on disk whose count needs more bytes than it has fails the
// open as it does when the table is in memory.
TEST(ReadOnDemand, countsOfTablesLeftOnDiskAreCheckedAtOpen) {
    TempDir dir;
    FileSpec spec;
    spec.tracks[0].samplesPerChunk = 1;
    for (uint32_t i = 0; i < 6000; ++i) {
        spec.tracks[0].samples.push_back(Bytes(1 + i % 2, 0x5A));
        spec.tracks[0].sampleDurations.push_back(1000 + i % 3);
    }
    const Bytes good = buildFile(spec);
    struct Case {
        const char* table;
        size_t countAt;  // after the type: version/flags, fields before the count
    } cases[] = {{"stsz", 12}, {"stco", 8}, {"stts", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Bytes bad = good;
        const size_t count = findCode(bad, c.table) + c.countAt;
        const uint32_t claimed = readBe32(bad.data() + count) + 1;
        bad[count] = uint8_t(claimed >> 24);
        bad[count + 1] = uint8_t(claimed >> 16);
        bad[count + 2] = uint8_t(claimed >> 8);
        bad[count + 3] = uint8_t(claimed);
        const std::string path = dir.file(std::string(c.table) + ".m4a");
        writeFile(path, bad);
        MP4FileHandle handle = MP4Read(path.c_str());
        EXPECT_EQ(handle, nullptr);
        MP4Close(handle, 0);
    }
    const std::string path = dir.file("good.m4a");
    writeFile(path, good);
    OpenedFile file(MP4Read(path.c_str()));
    EXPECT_NE(file.handle(), nullptr);
}

}  // namespace
}  // namespace zel::test
