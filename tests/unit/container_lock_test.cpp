// Exclusive editing: an editor holds its file alone for the life of its
// handle, readers share it, and every wait for another process is bounded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "container_fixture.h"
#include "mp4/boxes/file_lock.h"
#include "support/file_tags.h"

namespace zel::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// Another process that holds a flock on the file (as another editor or a
// reader in the middle of a read would) until the object goes away.
class OtherProcessHolding {
public:
    OtherProcessHolding(const std::string& path, int operation) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0)
            return;
        child_ = fork();
        if (child_ == 0) {
            close(release_[1]);
            const int fd = open(path.c_str(), O_RDONLY);
            const bool held = fd >= 0 && flock(fd, operation) == 0;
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

class ContainerLock : public ::testing::Test {
protected:
    void SetUp() override { mp4::setLockWaitForTesting(kWait); }
    void TearDown() override { mp4::setLockWaitForTesting(milliseconds{0}); }

    static constexpr milliseconds kWait{300};
    TempDir dir;
};

TEST_F(ContainerLock, anotherProcessKeepsOutWhatConflictsAndOnlyForTheWait) {
    const std::string path = writeBuilt(dir, "held.m4a", buildFile(FileSpec{}));
    struct Case {
        const char* holder;
        int operation;
        bool readerOpens;
    };
    const Case cases[] = {
        {"an editor", LOCK_EX, false},
        {"a reader", LOCK_SH, true},
    };
    for (const Case& c : cases) {
        OtherProcessHolding other(path, c.operation);
        ASSERT_TRUE(other.held()) << c.holder;

        Clock::time_point start = Clock::now();
        Handle editor(MP4Modify(path.c_str(), 0));
        const milliseconds editorWaited = since(start);
        EXPECT_FALSE(editor) << c.holder;
        EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusLocked) << c.holder;
        EXPECT_GE(editorWaited, kWait) << c.holder;
        EXPECT_LT(editorWaited, kWait * 5) << c.holder;

        // Readers never wait for readers; for an editor, no longer than an editor.
        start = Clock::now();
        Handle reader(MP4Read(path.c_str()));
        EXPECT_EQ(bool(reader), c.readerOpens) << c.holder;
        EXPECT_LT(since(start), c.readerOpens ? kWait : kWait * 5) << c.holder;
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

    // And holds nothing once open, so an editor opens next to it.
    padUdta(editor.file(), 100);
    EXPECT_TRUE(editor.close());
    Handle next(MP4Modify(path.c_str(), 0));
    EXPECT_TRUE(next);
}

}  // namespace
}  // namespace zel::test
