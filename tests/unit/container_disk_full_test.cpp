// A save that the file system stops partway (a full disk, a size limit): the
// part of a write that did reach the file must not stay behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "container_fixture.h"

namespace zel::test {
namespace {

// Runs the save in a child process whose files may not grow past `limit`
// bytes; the child's exit status says whether the save reported the failure,
// with the size limit as its cause.
bool saveFailsUnderSizeLimit(const std::string& path, uint64_t limit, uint32_t padding) {
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit fileSize{rlim_t(limit), rlim_t(limit)};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        MP4FileHandle handle = MP4Modify(path.c_str(), 0);
        if (handle == MP4_INVALID_FILE_HANDLE)
            _exit(2);
        padUdta(*mp4::fileFromHandle(handle), padding);
        const bool saved = mp4::closeFile(mp4::fileFromHandle(handle));
        _exit(!saved && ZelMp4LastStatus() == ZelMp4StatusSizeLimit ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ContainerDiskFull, anAppendCutShortLeavesTheFileAsItWas) {
    TempDir dir;
    const Bytes original = buildFile(FileSpec{});  // `moov` last: the new one is appended
    const std::string path = writeBuilt(dir, "full.m4a", original);
    // Room for part of the new block only.
    ASSERT_TRUE(saveFailsUnderSizeLimit(path, original.size() + 3000, 20000));
    const Bytes after = readFile(path);
    EXPECT_EQ(after.size(), original.size());
    EXPECT_TRUE(after == original);
}

}  // namespace
}  // namespace zel::test
