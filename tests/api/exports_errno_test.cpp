// The cause a failed createMp4MetadataEditor, closeMp4MetadataEditor or
// parseChapter leaves in errno, read right after the call as a host that
// loads the module (a ctypes host with use_errno) reads it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "support/child_process.h"
#include "support/module_fixture.h"
#include "support/mp4_builder.h"
#include "support/peers.h"
#include "support/scratch_mount.h"

namespace zel {
namespace {

using test::Bytes;

test::ModuleApi& gApi = test::gModuleApi;

// What a call answered and the errno it left.
struct Answer {
    int result = 0;
    int error = 0;
};

template <typename Call>
Answer call(Call&& export_call) {
    errno = 0;
    Answer answer;
    answer.result = export_call();
    answer.error = errno;
    return answer;
}

// A title queued for the file, then the close's answer (or the create's,
// when it failed).
Answer editAndClose(const std::string& path) {
    if (!gApi.createMp4MetadataEditor(path.c_str()))
        return {0, errno};
    gApi.addMetadataTagtoMp4("name", std::string(40000, 't').c_str());
    gApi.saveMp4Metadata();
    return call([] { return gApi.closeMp4MetadataEditor(); });
}

// The edit in a child process, which `prepare` sets up (a limit, another
// user): the errno of a false create or close, 0 for a true close, -1 when
// the child did not get that far.
int errnoOfEditInChild(const std::string& path, const std::function<void()>& prepare) {
    const int code = test::exitCodeInChild([&] {
        prepare();
        const Answer answer = editAndClose(path);
        return answer.result == 1 ? 0 : answer.error;
    });
    return code == 255 ? -1 : code;
}

class ExportsErrno : public test::ModuleTest {
protected:
    std::string write(const std::string& name, const Bytes& bytes) {
        const std::string path = dir.file(name);
        test::writeFile(path, bytes);
        return path;
    }
    test::TempDir dir;
};

TEST_F(ExportsErrno, aFailedCreateNamesItsCause) {
    const std::string good = write("good.m4a", test::buildFile(test::FileSpec{}));
    struct Case {
        const char* name;
        const char* path;
        int error;
    };
    const std::string missing = dir.file("missing.m4a");
    const std::string missingFolder = dir.file("none/inner.m4a");
    const std::string fifo = dir.file("fifo.m4a");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Not a regular file: no MP4 file it can edit, as the table says.
    for (const Case& c :
         {Case{"null", nullptr, EINVAL}, Case{"empty", "", EINVAL}, Case{"missing", missing.c_str(), ENOENT},
          Case{"missing folder", missingFolder.c_str(), ENOENT}, Case{"a FIFO", fifo.c_str(), EINVAL},
          Case{"/dev/null", "/dev/null", EINVAL}, Case{"/dev/zero", "/dev/zero", EINVAL}}) {
        const Answer answer = call([&] { return gApi.createMp4MetadataEditor(c.path); });
        EXPECT_EQ(answer.result, 0) << c.name;
        EXPECT_EQ(answer.error, c.error) << c.name << ": " << std::strerror(answer.error);
    }
    ASSERT_EQ(gApi.createMp4MetadataEditor(good.c_str()), 1);
    const Answer second = call([&] { return gApi.createMp4MetadataEditor(good.c_str()); });
    EXPECT_EQ(second.result, 0);
    EXPECT_EQ(second.error, EBUSY);
    ASSERT_EQ(gApi.closeMp4MetadataEditor(), 1);

    // Another user, who may not enter the folder.
    const int denied = errnoOfEditInChild(good, [] {
        if (setuid(65534) != 0)
            _exit(255);
    });
    if (getuid() == 0) {
        EXPECT_EQ(denied, EACCES) << std::strerror(denied);
    }
}

TEST_F(ExportsErrno, aFailedCloseNamesItsCause) {
    const Answer none = call([] { return gApi.closeMp4MetadataEditor(); });
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(none.error, EINVAL);

    // Readable, but no MP4 file: the editor exists and cannot write.
    const std::string text = write("notes.m4a", test::bytesOf("plain text, not a movie\n"));
    EXPECT_EQ(editAndClose(text).error, EINVAL);

    // Changed by a program that takes no locks between create and close.
    const std::string path = write("changed.m4a", test::buildFile(test::FileSpec{}));
    ASSERT_EQ(gApi.createMp4MetadataEditor(path.c_str()), 1);
    gApi.addMetadataTagtoMp4("name", "planned from the old file");
    gApi.saveMp4Metadata();
    Bytes changed = test::readFile(path);
    changed.insert(changed.end(), {0, 0, 0, 16, 'f', 'r', 'e', 'e', 1, 2, 3, 4, 5, 6, 7, 8});
    test::writeFile(path, changed);
    const Answer stale = call([] { return gApi.closeMp4MetadataEditor(); });
    EXPECT_EQ(stale.result, 0);
    EXPECT_EQ(stale.error, ESTALE) << std::strerror(stale.error);

    // A file-size limit with room for part of the new metadata only.
    const Bytes original = test::buildFile(test::FileSpec{});
    const std::string limited = write("limited.m4a", original);
    const rlim_t limit = original.size() + 20000;
    EXPECT_EQ(errnoOfEditInChild(limited,
                                 [limit] {
                                     signal(SIGXFSZ, SIG_IGN);
                                     const rlimit fileSize{limit, limit};
                                     setrlimit(RLIMIT_FSIZE, &fileSize);
                                 }),
              EFBIG);
    EXPECT_TRUE(test::readFile(limited) == original);
}

TEST_F(ExportsErrno, anotherEditorPastTheWaitIsEwouldblock) {
    const std::string path = write("held.m4a", test::buildFile(test::FileSpec{}));
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    // The other editor is another process using this library.
    const pid_t holder = fork();
    if (holder == 0) {
        close(release[1]);
        const bool held = gApi.createMp4MetadataEditor(path.c_str()) == 1;
        (void)!::write(ready[1], held ? "y" : "n", 1);
        char byte;
        (void)!read(release[0], &byte, 1);
        _exit(0);
    }
    close(release[0]);
    char answer = 'n';
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    const Answer closed = editAndClose(path);
    close(release[1]);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(closed.result, 0);
    EXPECT_EQ(closed.error, EWOULDBLOCK) << std::strerror(closed.error);
}

TEST_F(ExportsErrno, aFullDiskIsEnospc) {
    test::ScratchMount small(dir.file("small"), "size=512k");
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a small file system here: " << small.error();
    const Bytes original = test::buildFile(test::FileSpec{});
    const std::string path = small.file("full.m4a");
    test::writeFile(path, original);
    ASSERT_TRUE(small.fillLeaving(16384));
    const Answer closed = editAndClose(path);
    EXPECT_EQ(closed.result, 0);
    EXPECT_EQ(closed.error, ENOSPC) << std::strerror(closed.error);
    EXPECT_TRUE(test::readFile(path) == original);
}

TEST_F(ExportsErrno, aFailedParseNamesItsCause) {
    const Answer noReader = call([] { return gApi.parseChapter("x.m4a"); });
    EXPECT_EQ(noReader.result, -3);
    EXPECT_EQ(noReader.error, EINVAL);
    ASSERT_EQ(gApi.createMp4ChapterGetter(), 1);
    const std::string text = write("notes.m4a", test::bytesOf("plain text, not a movie\n"));
    const std::string missing = dir.file("missing.m4a");
    struct Case {
        const char* path;
        int result;
        int error;
    };
    for (const Case& c :
         {Case{nullptr, -1, EINVAL}, Case{missing.c_str(), -4, ENOENT}, Case{text.c_str(), -4, EINVAL}}) {
        const Answer answer = call([&] { return gApi.parseChapter(c.path); });
        EXPECT_EQ(answer.result, c.result) << (c.path ? c.path : "null");
        EXPECT_EQ(answer.error, c.error) << (c.path ? c.path : "null") << ": " << std::strerror(answer.error);
    }
}

// Files that are no editable movie, each for its own reason: the reader's
// errno, the editor's close's errno and the tool's words name the same one.
TEST_F(ExportsErrno, everyEntryPointNamesTheSameCauseOfAFile) {
    const auto made = [&](const std::string& name, const std::string& ffmpegArgs) {
        const std::string path = dir.file(name);
        const std::string command = "ffmpeg -v error -y " + ffmpegArgs + " " + test::shellQuote(path);
        EXPECT_EQ(test::runCommand(command).exitStatus, 0) << command;
        return path;
    };
    const std::string still = made(
        "still.avif", "-f lavfi -i testsrc=s=64x64 -frames:v 1 -c:v libaom-av1 -still-picture 1 -cpu-used 8");
    const std::string dash = made("dash.mpd", "-f lavfi -i sine=d=2 -c:a aac -f dash -seg_duration 1");
    const std::string segment = dir.file("chunk-stream0-00002.m4s");
    const std::string whole = made("whole.m4a", "-f lavfi -i sine=d=2 -c:a aac");
    Bytes bytes = test::readFile(whole);
    // Cut in the media, before the `moov` at the end was written.
    const std::string cutInMedia = write("cut-in-media.m4a", Bytes(bytes.begin(), bytes.begin() + 9000));
    const std::string cutInHeader = write("cut-in-header.m4a", Bytes(bytes.begin(), bytes.begin() + 30));
    const std::string cutInMoov = write("cut-in-moov.m4a", Bytes(bytes.begin(), bytes.end() - 100));
    // A `moov` child that claims more than the `moov` holds.
    Bytes broken = test::buildFile(test::FileSpec{});
    const uint8_t mvhd[] = {'m', 'v', 'h', 'd'};
    const auto at = std::search(broken.begin(), broken.end(), std::begin(mvhd), std::end(mvhd));
    ASSERT_NE(at, broken.end());
    *(at - 3) = 0x7F;
    const std::string brokenFile = write("broken.m4a", broken);
    const std::string text = write("notes.m4a", test::bytesOf("plain text, not a movie\n"));
    struct Case {
        std::string path;
        int error;
        const char* words;
    };
    const Case cases[] = {
        {still, EOPNOTSUPP, "no movie box: an image or a media segment"},
        {segment, EOPNOTSUPP, "no movie box: an image or a media segment"},
        {cutInMedia, ENODATA, "truncated"},
        {cutInHeader, ENODATA, "truncated"},
        {cutInMoov, ENODATA, "truncated"},
        {brokenFile, EBADMSG, "broken structure"},
        {text, EINVAL, "not an MP4 file"},
    };
    ASSERT_EQ(gApi.createMp4ChapterGetter(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Answer parsed = call([&] { return gApi.parseChapter(c.path.c_str()); });
        EXPECT_EQ(parsed.result, -4);
        EXPECT_EQ(parsed.error, c.error) << std::strerror(parsed.error);
        const Answer closed = editAndClose(c.path);
        EXPECT_EQ(closed.result, 0);
        EXPECT_EQ(closed.error, c.error) << std::strerror(closed.error);
#ifdef ZEL_TOOL_PATH
        for (const char* command : {" info ", " tag "}) {
            const test::CommandResult tool = test::runCommand(std::string(ZEL_TOOL_PATH) + command +
                                                              test::shellQuote(c.path) + " artist=x 2>&1");
            EXPECT_NE(tool.exitStatus, 0);
            EXPECT_NE(tool.output.find(std::string(": ") + c.words), std::string::npos) << tool.output;
        }
#endif
    }
    gApi.closeMp4ChapterGetter();
}

}  // namespace
}  // namespace zel
