// Exclusive editing: an editor holds the editors' lock alone for the life of
// its handle, readers wait only for a save in progress, and every wait for
// another process is bounded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "container_fixture.h"
#include "mp4/boxes/file_lock.h"
#include "mp4/copy_progress.h"
#include "mp4/save/copy_progress_report.h"
#include "mp4/save/replacement_file.h"
#include "support/file_tags.h"

namespace zel::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// The lock another process holds on the file until the object goes away: an
// idle editor (a real one, opened through the layer), a reader in the
// middle of a read, or a save in progress (their locks taken directly).
enum class Holder { idleEditor, reader, save };

bool lockRange(int fd, uint64_t offset, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(offset);
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

class OtherProcessHolding {
public:
    OtherProcessHolding(const std::string& path, Holder holder) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0)
            return;
        child_ = fork();
        if (child_ == 0) {
            close(release_[1]);
            bool held = false;
            if (holder == Holder::idleEditor) {
                held = MP4Modify(path.c_str(), 0) != MP4_INVALID_FILE_HANDLE;
            } else {
                const int fd = open(path.c_str(), O_RDWR);
                held = fd >= 0 &&
                       lockRange(fd, mp4::kSavesLockOffset, holder == Holder::save ? F_WRLCK : F_RDLCK);
            }
            if (write(ready[1], held ? "y" : "n", 1) != 1)
                _exit(1);
            char byte;
            (void)!read(release_[0], &byte, 1);
            _exit(0);
        }
        close(ready[1]);
        char answer = 'n';
        held_ = read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~OtherProcessHolding() {
        close(release_[1]);
        if (child_ > 0)
            waitpid(child_, nullptr, 0);
    }
    OtherProcessHolding(const OtherProcessHolding&) = delete;
    OtherProcessHolding& operator=(const OtherProcessHolding&) = delete;
    bool held() const { return held_; }

private:
    int release_[2] = {-1, -1};
    pid_t child_ = -1;
    bool held_ = false;
};

constexpr int kLockWaitMs = 300;  // ms

class ContainerLock : public ::testing::Test {
protected:
    void SetUp() override { mp4::setLockWaitForTesting(kWait); }
    void TearDown() override { mp4::setLockWaitForTesting(milliseconds{0}); }

    static constexpr milliseconds kWait{kLockWaitMs};
    TempDir dir;
};

// Whether an open (or a save) got through, and whether it waited the wait.
struct Outcome {
    bool done = false;
    bool waited = false;
};

template <typename Attempt>
Outcome timed(Attempt attempt) {
    const Clock::time_point start = Clock::now();
    Outcome outcome;
    outcome.done = attempt();
    const milliseconds took = since(start);
    outcome.waited = took >= milliseconds{kLockWaitMs};
    EXPECT_LT(took, milliseconds{kLockWaitMs} * 5);
    return outcome;
}

TEST_F(ContainerLock, anotherProcessKeepsOutWhatConflictsAndOnlyForTheWait) {
    const Bytes original = buildFile(FileSpec{});
    const std::string path = writeBuilt(dir, "held.m4a", original);
    struct Case {
        const char* name;
        Holder holder;
        bool editorOpens;  // and waits when it does not
        bool editorSaves;
        bool readerOpens;
    };
    const Case cases[] = {
        // A reader next to an idle editor answers at once.
        {"an idle editor", Holder::idleEditor, false, false, true},
        // An editor opens next to a reader; its save waits for the reader.
        {"a reader", Holder::reader, true, false, true},
        {"a save in progress", Holder::save, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OtherProcessHolding other(path, c.holder);
        ASSERT_TRUE(other.held());

        std::unique_ptr<Handle> editor;
        const Outcome opened = timed([&] {
            editor = std::make_unique<Handle>(MP4Modify(path.c_str(), 0));
            return bool(*editor);
        });
        EXPECT_EQ(opened.done, c.editorOpens);
        EXPECT_EQ(opened.waited, !c.editorOpens);
        if (!opened.done) {
            EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusLocked);
        } else {
            padUdta(editor->file(), 100);
            const Outcome saved = timed([&] { return editor->close(); });
            EXPECT_EQ(saved.done, c.editorSaves);
            EXPECT_EQ(saved.waited, !c.editorSaves);
            // Held by a reader or a save, not by another editor.
            EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusBusy);
            EXPECT_TRUE(readFile(path) == original);
        }
        // Readers never wait for readers or an idle editor; for a save, no
        // longer than the wait.
        const Outcome read = timed([&] { return bool(Handle(MP4Read(path.c_str()))); });
        EXPECT_EQ(read.done, c.readerOpens);
        EXPECT_EQ(read.waited, !c.readerOpens);
        if (!read.done) {
            EXPECT_EQ(ZelMp4LastReadStatus(), ZelMp4StatusBusy);
        }
    }
    Handle editor(MP4Modify(path.c_str(), 0));
    EXPECT_TRUE(editor) << "once the other process let go";
}

TEST_F(ContainerLock, anEditorThatWaitedPlansFromTheSaveBeforeIt) {
    mp4::setLockWaitForTesting(milliseconds{5000});
    const std::string path = writeBuilt(dir, "turns.m4a", buildFile(FileSpec{}));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t first = fork();
    if (first == 0) {
        MP4FileHandle handle = MP4Modify(path.c_str(), 0);
        const MP4Tags* tags = MP4TagsAlloc();
        MP4TagsFetch(tags, handle);
        MP4TagsSetName(tags, "from the first editor");
        MP4TagsStore(tags, handle);
        MP4TagsFree(tags);
        padUdta(*mp4::fileFromHandle(handle), 30000);  // the save moves `moov`
        (void)!write(ready[1], "y", 1);
        std::this_thread::sleep_for(milliseconds{300});
        _exit(handle && mp4::closeFile(mp4::fileFromHandle(handle)) ? 0 : 1);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);

    const Clock::time_point start = Clock::now();
    Handle second(MP4Modify(path.c_str(), 0));
    EXPECT_GE(since(start), milliseconds{200});
    int status = 0;
    waitpid(first, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(second);
    {
        const MP4Tags* tags = MP4TagsAlloc();
        MP4TagsFetch(tags, second.get());
        EXPECT_STREQ(tags->name, "from the first editor");
        MP4TagsSetArtist(tags, "from the second editor");
        MP4TagsStore(tags, second.get());
        MP4TagsFree(tags);
    }
    EXPECT_TRUE(second.close());

    FileTags after(path);
    EXPECT_STREQ(after->name, "from the first editor");
    EXPECT_STREQ(after->artist, "from the second editor");
    EXPECT_TRUE(ffprobeAccepts(path));
}

// Saves of another process, one after another, each moving the `moov`:
// every open between and during them succeeds and reads one whole state.
TEST_F(ContainerLock, aReaderDuringSavesSeesTheOldOrTheNewState) {
    mp4::setLockWaitForTesting(milliseconds{5000});
    FileSpec spec;
    spec.items = {textItem("\xA9nam", "Save 0")};
    const std::string path = writeBuilt(dir, "busy.m4a", buildFile(spec));
    constexpr int kSaves = 30;
    const pid_t saver = fork();
    if (saver == 0) {
        for (int i = 1; i <= kSaves; ++i) {
            MP4FileHandle handle = MP4Modify(path.c_str(), 0);
            if (handle == MP4_INVALID_FILE_HANDLE)
                _exit(1);
            const MP4Tags* tags = MP4TagsAlloc();
            MP4TagsFetch(tags, handle);
            MP4TagsSetName(tags, ("Save " + std::to_string(i)).c_str());
            MP4TagsStore(tags, handle);
            MP4TagsFree(tags);
            padUdta(*mp4::fileFromHandle(handle), 100 + 997 * (i % 7));
            if (!mp4::closeFile(mp4::fileFromHandle(handle)))
                _exit(2);
        }
        _exit(0);
    }
    int reads = 0;
    int status = 0;
    int lastSeen = 0;
    while (waitpid(saver, &status, WNOHANG) == 0) {
        Handle reader(MP4Read(path.c_str()));
        ASSERT_TRUE(reader) << "read " << reads;
        const MP4Tags* tags = MP4TagsAlloc();
        MP4TagsFetch(tags, reader.get());
        const std::string name = tags->name ? tags->name : "";
        MP4TagsFree(tags);
        ASSERT_EQ(name.rfind("Save ", 0), 0u) << "read " << reads << ": " << name;
        // Saves follow each other: no read goes back to an older one.
        const int seen = std::stoi(name.substr(5));
        EXPECT_GE(seen, lastSeen) << "read " << reads;
        lastSeen = seen;
        ++reads;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(reads, 0);
}

// A rewrite copies the media beside the file, which stays as it was until
// the rename: a reader meanwhile opens at once, however long the copy takes,
// and sees the old state.
TEST_F(ContainerLock, aReaderDuringARewritesCopyOpensAtOnce) {
    FileSpec spec;
    spec.moovFirst = true;
    spec.items = {textItem("\xA9nam", "Old")};
    spec.tracks.front().sampleCount = 10;
    spec.tracks.front().sampleSize = 30000;  // copied in several pieces
    const std::string path = writeBuilt(dir, "rewritten.m4a", buildFile(spec));
    int paused[2];
    int resume[2];
    ASSERT_EQ(pipe(paused), 0);
    ASSERT_EQ(pipe(resume), 0);
    const pid_t saver = fork();
    if (saver == 0) {
        close(paused[0]);
        close(resume[1]);
        mp4::setProgressPieceForTesting(mp4::kCopyAlignment);
        // The first piece is copied: tell the parent, then wait for it.
        static int pipes[2] = {paused[1], resume[0]};
        ZelMp4SetCopyProgress(
            [](uint64_t copied, uint64_t, void*) {
                char byte = 'p';
                if (copied != 0 && pipes[0] >= 0 && write(pipes[0], &byte, 1) == 1)
                    (void)!read(pipes[1], &byte, 1);
                pipes[0] = -1;
            },
            nullptr);
        _exit(saveWithPadding(path, 5000) ? 0 : 1);
    }
    close(paused[1]);
    close(resume[0]);
    char byte = 0;
    ASSERT_EQ(read(paused[0], &byte, 1), 1) << "the save never copied";
    const Outcome read = timed([&] {
        Handle reader(MP4Read(path.c_str()));
        return bool(reader) && FileTags(path)->name == std::string("Old");
    });
    EXPECT_TRUE(read.done);
    EXPECT_FALSE(read.waited);
    EXPECT_EQ(::write(resume[1], "r", 1), 1);
    int status = 0;
    waitpid(saver, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(mp4::replacementPathFor(path)));
    FileTags after(path);
    EXPECT_STREQ(after->name, "Old");
    EXPECT_TRUE(ffprobeAccepts(path));
}

TEST_F(ContainerLock, opensWithinOneProcessNeverWaitForThemselves) {
    const std::string path = writeBuilt(dir, "own.m4a", buildFile(FileSpec{}));
    const std::string otherName = dir.file("./own.m4a");
    Handle editor(MP4Modify(path.c_str(), 0));
    ASSERT_TRUE(editor);

    // A second editor of the same file, by another name, is refused at once.
    Clock::time_point start = Clock::now();
    Handle second(MP4Modify(otherName.c_str(), 0));
    EXPECT_FALSE(second);
    EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusLocked);
    EXPECT_LT(since(start), kWait);

    // The process's own reader reads next to its editor.
    start = Clock::now();
    Handle reader(MP4Read(otherName.c_str()));
    EXPECT_TRUE(reader);
    EXPECT_LT(since(start), kWait);

    // And holds nothing once open, so the editor saves next to it.
    padUdta(editor.file(), 100);
    EXPECT_TRUE(editor.close());
    Handle next(MP4Modify(path.c_str(), 0));
    EXPECT_TRUE(next);
}

}  // namespace
}  // namespace zel::test
