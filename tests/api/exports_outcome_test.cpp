// Whether closeMp4MetadataEditor tells the host the truth: false whenever
// queued changes did not reach the file, and the file then as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/child_process.h"
#include "support/module_fixture.h"
#include "support/mp4_builder.h"
#include "support/scratch_mount.h"

namespace zel {
namespace {

using test::Bytes;

test::ModuleApi& gApi = test::gModuleApi;

// An image of `size` bytes that only `seed` makes.
Bytes coverBytes(size_t size, uint8_t seed) {
    Bytes image = {0xFF, 0xD8, 0xFF, 0xE0};
    while (image.size() < size) image.push_back(uint8_t(image.size() * 31 + seed));
    return image;
}

class ExportsOutcome : public test::ModuleTest {
protected:
    // A whole edit through the exports: a title and a cover big enough that
    // the new `moov` cannot stay where the old one is.
    static zelmp4_bool edit(const std::string& path, const std::string& cover) {
        if (!gApi.createMp4MetadataEditor(path.c_str()))
            return 2;
        gApi.addMetadataTagtoMp4("name", "a title that was never written");
        gApi.addArtCoverToMp4(cover.c_str());
        gApi.saveMp4Metadata();
        return gApi.closeMp4MetadataEditor();
    }

    // The edit in a child process, so that a limit set for it stays there:
    // what close returned, or -1 when the child did not finish.
    static int editInChild(const std::string& path, const std::string& cover,
                           const std::function<void()>& limit) {
        return test::exitCodeInChild([&] {
            limit();
            return int(edit(path, cover));
        });
    }

    std::string writeBytes(const std::string& name, const Bytes& bytes) {
        const std::string path = dir.file(name);
        test::writeFile(path, bytes);
        return path;
    }

    test::TempDir dir;
};

TEST_F(ExportsOutcome, aSizeLimitMakesCloseFalseAndLeavesTheFileAsItWas) {
    const std::string cover = writeBytes("cover.jpg", coverBytes(60000, 1));
    for (const bool moovFirst : {true, false}) {
        test::FileSpec spec;
        spec.moovFirst = moovFirst;
        const Bytes original = test::buildFile(spec);
        const std::string path = writeBytes(moovFirst ? "first.m4a" : "last.m4a", original);
        // Room for part of the new `moov` only.
        const rlim_t limit = original.size() + 20000;
        EXPECT_EQ(editInChild(path, cover,
                              [limit] {
                                  signal(SIGXFSZ, SIG_IGN);
                                  const rlimit fileSize{limit, limit};
                                  setrlimit(RLIMIT_FSIZE, &fileSize);
                              }),
                  0)
            << (moovFirst ? "moov first" : "moov last");
        EXPECT_TRUE(test::readFile(path) == original) << (moovFirst ? "moov first" : "moov last");
    }
    // Without the limit the same edit goes through.
    EXPECT_EQ(editInChild(dir.file("last.m4a"), cover, [] {}), 1);
}

TEST_F(ExportsOutcome, aFullDiskMakesCloseFalseAndLeavesTheFileAsItWas) {
    test::ScratchMount small(dir.file("small"), "size=512k");
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a small file system here: " << small.error();
    const std::string cover = writeBytes("cover.jpg", coverBytes(60000, 2));
    const Bytes original = test::buildFile(test::FileSpec{});
    const std::string path = small.file("full.m4a");
    test::writeFile(path, original);
    // Part of the new `moov` fits.
    ASSERT_TRUE(small.fillLeaving(16384));

    EXPECT_EQ(editInChild(path, cover, [] {}), 0);
    EXPECT_TRUE(test::readFile(path) == original);
}

TEST_F(ExportsOutcome, anotherEditorHoldingTheFilePastTheWaitMakesCloseFalse) {
    const Bytes original = test::buildFile(test::FileSpec{});
    const std::string path = writeBytes("held.m4a", original);
    const std::string cover = writeBytes("cover.jpg", coverBytes(100, 3));
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(release[1]);
        // Another editor, in a process of its own.
        (void)!::write(ready[1], gApi.createMp4MetadataEditor(path.c_str()) == 1 ? "y" : "n", 1);
        char byte;
        (void)!read(release[0], &byte, 1);
        _exit(0);
    }
    close(release[0]);
    char answer = 'n';
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');

    // The editor exists (the file is readable); what it queues cannot be written.
    EXPECT_EQ(edit(path, cover), 0);
    close(release[1]);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(test::readFile(path) == original);
}

TEST_F(ExportsOutcome, aFileChangedBetweenCreateAndCloseMakesCloseFalse) {
    const std::string path = writeBytes("changed.m4a", test::buildFile(test::FileSpec{}));
    ASSERT_EQ(gApi.createMp4MetadataEditor(path.c_str()), 1);
    ASSERT_EQ(gApi.addMetadataTagtoMp4("name", "planned from the old file"), 1);
    ASSERT_EQ(gApi.saveMp4Metadata(), 1);
    // Another program, one that takes no locks, appends to the file.
    Bytes changed = test::readFile(path);
    changed.insert(changed.end(), {0, 0, 0, 16, 'f', 'r', 'e', 'e', 1, 2, 3, 4, 5, 6, 7, 8});
    test::writeFile(path, changed);
    EXPECT_EQ(gApi.closeMp4MetadataEditor(), 0);
    EXPECT_TRUE(test::readFile(path) == changed);
}

}  // namespace
}  // namespace zel
