// What lies around a rewrite: the path that another user may swap, a link
// that names the file, an owner the editor may not give away, a file-size
// limit, a sparse file. Whatever happens there, no other file's bytes leave,
// nothing changes hands silently and the host lives on.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "container_fixture.h"
#include "mp4/boxes/big_endian.h"
#include "mp4/save/replacement_file.h"
#include "support/scratch_mount.h"

namespace zel::test {
namespace {

// A faststart file with no room in front: its next growth takes a rewrite.
FileSpec tightFaststart() {
    FileSpec shape;
    shape.moovFirst = true;
    return shape;
}

struct stat statOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

bool holds(const Bytes& haystack, const std::string& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `body` in a child process, as `user` when one is named, and answers
// its exit status (-1 when it did not exit, killed by a signal).
int inChild(const passwd* user, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        if (user && (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0))
            _exit(100);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the child's save came to, as an exit status.
int saveOutcome(const std::string& path, uint32_t padding, bool expectSaved, ZelMp4Fallback expectFallback,
                ZelMp4Status expectStatus = ZelMp4StatusOk) {
    const bool saved = saveWithPadding(path, padding);
    if (saved != expectSaved)
        return 1;
    if (ZelMp4LastFallback() != expectFallback)
        return 2;
    return ZelMp4LastStatus() == expectStatus ? 0 : 3;
}

std::string gSecret;

// Another user's move: the edited path becomes a link to a file that only
// root may read.
void swapForALinkToTheSecret(const std::string& path) {
    const std::string aside = path + ".aside";
    EXPECT_EQ(rename(path.c_str(), aside.c_str()), 0);
    EXPECT_EQ(symlink(gSecret.c_str(), path.c_str()), 0);
}

TEST(ContainerRewriteSurroundings, aPathSwappedForALinkAfterTheCheckLeaksNothing) {
    TempDir dir;
    const std::string folder = dir.file("shared");
    const std::string vault = dir.file("vault");
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(vault.c_str(), 0700), 0);
    const std::string marker = "ROOT-ONLY-SECRET";
    Bytes secret;
    while (secret.size() < 256 * 1024) secret.insert(secret.end(), marker.begin(), marker.end());
    gSecret = writeBuilt(dir, "vault/secret", secret);
    ASSERT_EQ(chmod(gSecret.c_str(), 0600), 0);
    const Bytes original = buildFile(tightFaststart());
    const std::string path = writeBuilt(dir, "shared/song.m4a", original);

    mp4::setRewriteStartHookForTesting(&swapForALinkToTheSecret);
    Bytes newMoov;
    saveWithPadding(path, 5000, &newMoov);
    mp4::setRewriteStartHookForTesting(nullptr);

    for (const std::string& name : namesIn(folder)) {
        const std::string file = folder + "/" + name;
        if (!S_ISLNK(statOf(file).st_mode)) {
            EXPECT_FALSE(holds(readFile(file), marker)) << name << " holds the secret";
        }
    }
    EXPECT_EQ(readFile(gSecret), secret);
    // What the save wrote is the edited file's new state, made from its own bytes.
    const Bytes after = readFile(path);
    if (!holds(after, marker)) {
        expectSameMediaMaybeMoved(original, after);
        expectLiveMoov(path, newMoov, true);
    }
}

// Another program renames the folder or the file while a rewrite runs,
// just before the step `gMove.at`, which then fails or goes on.
struct Move {
    std::string from, to;
    mp4::ReplacementStep at = mp4::ReplacementStep::rename;
    bool thenFail = false;
} gMove;

mp4::StepFault moveBeforeStep(mp4::ReplacementStep step) {
    if (step != gMove.at || gMove.from.empty())
        return mp4::StepFault::none;
    EXPECT_EQ(rename(gMove.from.c_str(), gMove.to.c_str()), 0);
    gMove.from.clear();
    return gMove.thenFail ? mp4::StepFault::error : mp4::StepFault::none;
}

TEST(ContainerRewriteSurroundings, aRenameDuringARewriteLeavesNoCopyBehind) {
    const struct {
        const char* name;
        bool folder;  // the folder is renamed, else the file
        mp4::ReplacementStep at;
        bool thenFail;
        bool moovInFront;  // the rewrite went through
        ZelMp4Fallback fallback;
    } cases[] = {
        // The new file is renamed over the original in the folder they share.
        {"folderRenamed", true, mp4::ReplacementStep::rename, false, true, ZelMp4FallbackNone},
        // The name would lead to another file: the metadata goes to the end.
        {"fileRenamed", false, mp4::ReplacementStep::rename, false, false, ZelMp4FallbackMoved},
        // A failed sync of the new file is an I/O failure, not another holder.
        {"folderRenamedThenTheSyncFails", true, mp4::ReplacementStep::sync, true, false,
         ZelMp4FallbackWriteFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("before").c_str(), 0755), 0);
        const std::string path = writeBuilt(dir, "before/song.m4a", buildFile(tightFaststart()));
        const std::string folderAfter = dir.file(c.folder ? "after" : "before");
        const std::string pathAfter = folderAfter + (c.folder ? "/song.m4a" : "/renamed.m4a");
        gMove = {c.folder ? dir.file("before") : path, c.folder ? folderAfter : pathAfter, c.at, c.thenFail};
        mp4::setReplacementStepHookForTesting(&moveBeforeStep);
        Bytes newMoov;
        const bool saved = saveWithPadding(path, 5000, &newMoov);
        mp4::setReplacementStepHookForTesting(nullptr);

        EXPECT_TRUE(saved);
        EXPECT_EQ(ZelMp4LastFallback(), c.fallback);
        EXPECT_EQ(namesIn(folderAfter), std::vector<std::string>{c.folder ? "song.m4a" : "renamed.m4a"});
        const std::vector<TopBox> boxes = topBoxes(readFile(pathAfter));
        ASSERT_GE(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].type == "moov", c.moovInFront);
        expectLiveMoov(pathAfter, newMoov, c.moovInFront);
        EXPECT_TRUE(ffprobeAccepts(pathAfter)) << ffprobeErrors(pathAfter);
    }
}

// link.m4a -> music/hop.m4a -> real.m4a (relative, as users make them).
struct LinkedFile {
    std::string link, hop, real;
};

LinkedFile linkTwice(const TempDir& dir, const Bytes& bytes) {
    EXPECT_EQ(mkdir(dir.file("music").c_str(), 0755), 0);
    LinkedFile file{dir.file("link.m4a"), dir.file("music/hop.m4a"),
                    writeBuilt(dir, "music/real.m4a", bytes)};
    EXPECT_EQ(symlink("real.m4a", file.hop.c_str()), 0);
    EXPECT_EQ(symlink("music/hop.m4a", file.link.c_str()), 0);
    return file;
}

TEST(ContainerRewriteSurroundings, aLinkStaysALinkAndTheFileItNamesTakesTheEdit) {
    struct Case {
        const char* name;
        FileSpec spec;
        bool rewritten;
    };
    for (const Case& c :
         {Case{"in place", FileSpec{}, false}, Case{"by a rewrite", tightFaststart(), true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes original = buildFile(c.spec);
        const LinkedFile file = linkTwice(dir, original);
        const ino_t inode = statOf(file.real).st_ino;
        Bytes newMoov;
        ASSERT_TRUE(saveWithPadding(file.link, 5000, &newMoov));

        ASSERT_TRUE(S_ISLNK(statOf(file.link).st_mode));
        ASSERT_TRUE(S_ISLNK(statOf(file.hop).st_mode));
        EXPECT_EQ(std::filesystem::read_symlink(file.link), "music/hop.m4a");
        EXPECT_EQ(std::filesystem::read_symlink(file.hop), "real.m4a");
        EXPECT_EQ(statOf(file.real).st_ino != inode, c.rewritten);
        expectLiveMoov(file.real, newMoov, c.rewritten);
        expectSameMediaMaybeMoved(original, readFile(file.real));
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"link.m4a", "music"}));
        EXPECT_EQ(namesIn(dir.file("music")), (std::vector<std::string>{"hop.m4a", "real.m4a"}));
    }
}

// A user who may write the file but not give a new one its owner, group or
// attributes: the file keeps them, and the moov goes after the media.
TEST(ContainerRewriteSurroundings, aRewriteThatCannotKeepOwnerOrAttributesGoesToTheEndInstead) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root and the user nobody";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir.file("shared");
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);

    // Root's file, writable by all, in a folder where anyone may make files.
    const Bytes original = buildFile(tightFaststart());
    const std::string rootsFile = writeBuilt(dir, "shared/roots.m4a", original);
    ASSERT_EQ(chmod(rootsFile.c_str(), 0666), 0);
    // Nobody's own file, with a file capability that only root may set.
    const std::string capable = writeBuilt(dir, "shared/capable.m4a", original);
    ASSERT_EQ(chown(capable.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const uint32_t capability[5] = {0x02000001, 1u << 13, 0, 0, 0};  // v2, effective, CAP_NET_RAW
    if (setxattr(capable.c_str(), "security.capability", capability, sizeof capability, 0) != 0)
        GTEST_SKIP() << "this file system keeps no file capabilities";

    struct Case {
        std::string path;
        ZelMp4Fallback why;
    };
    for (const Case& c : {Case{rootsFile, ZelMp4FallbackOwner}, Case{capable, ZelMp4FallbackAttributes}}) {
        SCOPED_TRACE(c.path);
        const struct stat before = statOf(c.path);
        EXPECT_EQ(inChild(nobody, [&] { return saveOutcome(c.path, 5000, true, c.why); }), 0);
        const struct stat after = statOf(c.path);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        const Bytes bytes = readFile(c.path);
        EXPECT_EQ(topBoxes(bytes).back().type, "moov");
        EXPECT_EQ(mediaBoxes(bytes), mediaBoxes(original));
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"capable.m4a", "roots.m4a"}));
    }
}

// A write past the limit would raise SIGXFSZ, which ends the process.
TEST(ContainerRewriteSurroundings, aSaveThatWouldPassTheFileSizeLimitFailsAndTheHostLives) {
    struct Case {
        const char* name;
        FileSpec spec;
        ZelMp4Fallback why;
    };
    TempDir dir;
    for (const Case& c : {Case{"an append", FileSpec{}, ZelMp4FallbackNone},
                          Case{"a rewrite", tightFaststart(), ZelMp4FallbackSizeLimit}}) {
        SCOPED_TRACE(c.name);
        const Bytes original = buildFile(c.spec);
        const std::string path = writeBuilt(dir, "limited.m4a", original);
        const int outcome = inChild(nullptr, [&] {
            const rlimit limit{original.size() + 1000, original.size() + 1000};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 10;
            return saveOutcome(path, 5000, false, c.why, ZelMp4StatusSizeLimit);
        });
        EXPECT_EQ(outcome, 0) << (outcome == -1 ? "killed by a signal" : "");
        EXPECT_EQ(readFile(path), original);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"limited.m4a"});
    }
}

// A preallocated recording: a live mdat whose tail is a hole. The copy
// leaves it a hole, and it takes no room in the room check: 8 MiB of disk
// hold a rewrite of a 64 MiB file that is nearly all hole.
TEST(ContainerRewriteSurroundings, aSparseFileStaysSparseAndNeedsRoomOnlyForItsData) {
    TempDir dir;
    ScratchMount small(dir.file("small"), "size=8m");
    std::vector<std::string> folders = {dir.path()};
    if (small.mounted())
        folders.push_back(dir.file("small"));
    constexpr uint64_t kHole = 64 << 20;
    Bytes bytes = buildFile(tightFaststart());
    const TopBox mdat = topBoxes(bytes).back();
    ASSERT_EQ(mdat.type, "mdat");
    mp4::writeU32(bytes.data() + mdat.offset, uint32_t(mdat.size + kHole));
    Bytes whole = bytes;
    whole.resize(bytes.size() + kHole, 0);
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const std::string path = folder + "/recording.m4a";
        writeFile(path, bytes);
        ASSERT_EQ(truncate(path.c_str(), off_t(whole.size())), 0);
        const ino_t inode = statOf(path).st_ino;

        Bytes newMoov;
        ASSERT_TRUE(saveWithPadding(path, 5000, &newMoov));
        const struct stat after = statOf(path);
        EXPECT_NE(after.st_ino, inode) << "not rewritten";
        EXPECT_LT(uint64_t(after.st_blocks) * 512, uint64_t(1) << 20);
        expectSameMediaMaybeMoved(whole, readFile(path));
        expectLiveMoov(path, newMoov, true);
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace zel::test
