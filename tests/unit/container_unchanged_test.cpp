// No stale plans: a program that ignores the locks changes the file between
// the open and the save, and the save then writes nothing and says why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "container_fixture.h"
#include "support/file_tags.h"

namespace zel::test {
namespace {

// Gives the first top-level box of that type. A missing type is recorded as a non-fatal failure,
// so the caller still runs on with an empty box at offset 0.
TopBox boxOfType(const Bytes& file, const std::string& type) {
    for (const TopBox& box : topBoxes(file)) {
        if (box.type == type)
            return box;
    }
    ADD_FAILURE() << "no " << type;
    return {"", 0, 0};
}

// A file just written has a change time the coarse clock may not have
// passed yet, which the save cannot rely on; once the clock has moved on by
// a few of its steps, an unchanged stamp proves that nobody wrote.
void letTheTimesSettle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

// A file as the system opens it, but without a change stamp: what a save
// sees on a file system whose times it does not trust.
class WithoutStamp final : public mp4::FileIo {
public:
    explicit WithoutStamp(std::unique_ptr<mp4::FileIo> inner) : inner_(std::move(inner)) {}
    bool readAt(uint64_t offset, void* buffer, uint64_t size) override {
        return inner_->readAt(offset, buffer, size);
    }
    bool writeAt(uint64_t offset, const void* buffer, uint64_t size) override {
        return inner_->writeAt(offset, buffer, size);
    }
    bool truncate(uint64_t size) override { return inner_->truncate(size); }
    bool sync() override { return inner_->sync(); }
    bool syncData() override { return inner_->syncData(); }
    uint64_t size() const override { return inner_->size(); }
    mp4::LockAttempt tryLock(mp4::LockRange range, mp4::LockKind kind) override {
        return inner_->tryLock(range, kind);
    }
    void unlock(mp4::LockRange range) override { inner_->unlock(range); }
    bool identity(mp4::FileIdentity& identity) const override { return inner_->identity(identity); }
    mp4::NativeHandle nativeHandle() const override { return inner_->nativeHandle(); }
    bool currentSize(uint64_t& size) override { return inner_->currentSize(size); }

private:
    std::unique_ptr<mp4::FileIo> inner_;
};

std::unique_ptr<mp4::FileIo> openWithoutStamp(const std::string& path, bool writable) {
    std::unique_ptr<mp4::FileIo> file = mp4::openStdioFile(path, writable);
    return file ? std::make_unique<WithoutStamp>(std::move(file)) : nullptr;
}

// Writes `changed` over the file and sets its modification time back to
// what it was, as a program that hides its edit would.
void overwriteKeepingTheModificationTime(const std::string& path, const Bytes& changed) {
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    writeFile(path, changed);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ContainerUnchanged, aSaveWritesNothingIntoAFileChangedSinceTheOpen) {
    struct Case {
        const char* change;
        bool moovFirst;
        std::function<void(Bytes&)> apply;
        bool byRename = false;  // a new file renamed over the old one
        bool timeSetBack = false;
    };
    const Case cases[] = {
        {"bytes appended", false, [](Bytes& file) { file.resize(file.size() + 100, 0); }},
        {"the end cut off", true, [](Bytes& file) { file.resize(file.size() - 1); }},
        {"a byte of moov changed", false,
         [](Bytes& file) {
             const TopBox moov = boxOfType(file, "moov");
             file[moov.offset + moov.size - 1] ^= 0x5A;
         }},
        {"a top-level header changed", true,
         [](Bytes& file) { std::memcpy(&file[boxOfType(file, "free").offset + 4], "skip", 4); }},
        {"moov moved behind the media", true,
         [](Bytes& file) {
             // The same size and boxes, another order: what a save of another
             // program leaves.
             const TopBox moov = boxOfType(file, "moov");
             Bytes moved(file.begin() + moov.offset, file.begin() + moov.offset + moov.size);
             file.erase(file.begin() + moov.offset, file.begin() + moov.offset + moov.size);
             file.insert(file.end(), moved.begin(), moved.end());
         }},
        {"the same bytes renamed over it", false, [](Bytes&) {}, true},
        {"a byte of moov changed, the time set back", true,
         [](Bytes& file) {
             const TopBox moov = boxOfType(file, "moov");
             file[moov.offset + 20] ^= 0x01;
         },
         false, true},
    };
    struct OpenerReset {
        ~OpenerReset() { mp4::setFileOpenerForTesting(nullptr); }
    } openerReset;
    // Told by reading the moov back, and by the settled change stamp.
    for (const bool stamped : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(stamped ? "settled stamp" : "no stamp");
            TempDir dir;
            FileSpec spec;
            spec.moovFirst = c.moovFirst;
            spec.freeAtEnd = 64;
            const std::string path = writeBuilt(dir, "changed.m4a", buildFile(spec));
            letTheTimesSettle();
            mp4::setFileOpenerForTesting(stamped ? nullptr : openWithoutStamp);
            Handle editor(MP4Modify(path.c_str(), 0));
            ASSERT_TRUE(editor) << c.change;
            padUdta(editor.file(), 2000);

            Bytes changed = readFile(path);
            c.apply(changed);
            if (c.byRename) {
                writeFile(path + ".new", changed);
                ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
            } else if (c.timeSetBack) {
                overwriteKeepingTheModificationTime(path, changed);
            } else {
                writeFile(path, changed);
            }

            EXPECT_FALSE(editor.close()) << c.change;
            EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusChanged) << c.change;
            EXPECT_TRUE(readFile(path) == changed) << c.change;
        }
}

// The open digests the `moov` from the bytes it parses, which reach it in
// another order than the save reads them back; a file nobody touched must
// still be seen unchanged, whatever the parse skipped over or read ahead.
TEST(ContainerUnchanged, anUntouchedFileWithABigCoverIsSaved) {
    for (const bool moovFirst : {false, true}) {
        TempDir dir;
        FileSpec spec;
        spec.moovFirst = moovFirst;
        spec.freeAtEnd = 64;
        // Padding after `ilst` makes the open look past the whole list.
        spec.freeAfterIlst = 512;
        spec.items.push_back(textItem("\xA9nam", "Title"));
        spec.items.push_back(dataItem("covr", 13, Bytes(100000, 0xAB)));
        spec.items.push_back(
            textItem("\xA9"
                     "ART",
                     "Artist"));
        const std::string path = writeBuilt(dir, "untouched.m4a", buildFile(spec));
        Handle editor(MP4Modify(path.c_str(), 0));
        ASSERT_TRUE(editor) << moovFirst;
        padUdta(editor.file(), 2000);
        EXPECT_TRUE(editor.close()) << moovFirst;
        EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusOk) << moovFirst;
    }
}

// The bytes this process has read so far, as the system counts them; -1
// where it does not say.
long long bytesReadByThisProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

// The open reads the `moov` to parse it; a save of a file nobody touched
// since must not read it again to see that it is unchanged.
TEST(ContainerUnchanged, anEditOfASettledFileReadsItsMoovOnce) {
    if (bytesReadByThisProcess() < 0)
        GTEST_SKIP() << "no count of the bytes read";
    TempDir dir;
    FileSpec spec;
    spec.items.push_back(dataItem("covr", 13, Bytes(400000, 0xAB)));
    const std::string path = writeBuilt(dir, "settled.m4a", buildFile(spec));
    const uint64_t moovSize = boxOfType(readFile(path), "moov").size;
    letTheTimesSettle();

    const long long before = bytesReadByThisProcess();
    Handle editor(MP4Modify(path.c_str(), 0));
    ASSERT_TRUE(editor);
    padUdta(editor.file(), 2000);
    ASSERT_TRUE(editor.close());
    const long long read = bytesReadByThisProcess() - before;
    // Besides the `moov`: the top-level headers and a few small reads.
    EXPECT_LT(read, static_cast<long long>(moovSize) + 16384);
    EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusOk);
}

TEST(ContainerUnchanged, aRelativePathStillNamesItsFileAfterTheWorkingFolderChanged) {
    TempDir dir;
    writeBuilt(dir, "relative.m4a", buildFile(FileSpec{}));
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    char* before = getcwd(nullptr, 0);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    Handle editor(MP4Modify("relative.m4a", 0));
    // From here the bare name would resolve to `/relative.m4a`, so the save cannot succeed by
    // resolving it again.
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_TRUE(editor);
    padUdta(editor.file(), 100);
    EXPECT_TRUE(editor.close());
    EXPECT_EQ(chdir(before), 0);
    std::free(before);
}

TEST(ContainerUnchanged, aReaderDoesNotReadChapterSamplesASaveMoved) {
    TempDir dir;
    FileSpec spec;
    spec.qtChapters = {{"Old one", 1000}, {"Old two", 1000}};
    const std::string path = writeBuilt(dir, "chapters.m4a", buildFile(spec));
    Handle reader(MP4Read(path.c_str()));
    ASSERT_TRUE(reader);
    {
        Handle editor(MP4Modify(path.c_str(), 0));
        ASSERT_TRUE(editor);
        // The new titles are as long as the old ones and the total stays 2000 (1500 + 500), so
        // neither gives the change away.
        MP4Chapter_t chapters[2] = {{1500, "New one"}, {500, "New two"}};
        ASSERT_NE(MP4SetChapters(editor.get(), chapters, 2, MP4ChapterTypeQt), MP4ChapterTypeNone);
        ASSERT_TRUE(editor.close());
    }
    // The reader's tables point where the samples no longer are.
    MP4Chapter_t* list = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(MP4GetChapters(reader.get(), &list, &count, MP4ChapterTypeQt), MP4ChapterTypeNone);
    EXPECT_EQ(count, 0u);
    MP4Free(list);
    // A fresh look through the path finds the new chapters, so the empty result above comes from
    // the old reader, not from a failed save.
    EXPECT_EQ(fileChapters(path), (ChapterDurations{{"New one", 1500}, {"New two", 500}}));
}

}  // namespace
}  // namespace zel::test
