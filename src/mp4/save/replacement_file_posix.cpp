// The replacement file on POSIX systems: a new file beside the original,
// given its owner, mode and attributes, copied sparsely by the kernel and
// renamed over it.
#ifndef _WIN32

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#ifdef __linux__
#include <sys/xattr.h>
#endif

#include "mp4/save/replacement_file.h"
#include "mp4/save/replacement_steps.h"
#include "platform/file_size_limit.h"

namespace zel::mp4 {

namespace {

std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A run of data in the original: [begin, end).
struct DataRun {
    uint64_t begin = 0;
    uint64_t end = 0;
};

// The first run of data at or after `at` and before `end`, empty when only a
// hole is left. The file's offset is put back, since the editor's stdio
// stream shares it. A file system that keeps no holes answers all data.
DataRun nextDataRun(int source, uint64_t at, uint64_t end) {
    DataRun run{at, end};
#ifdef SEEK_DATA
    const off_t was = lseek(source, 0, SEEK_CUR);
    const off_t data = lseek(source, off_t(at), SEEK_DATA);
    if (data < 0) {
        if (errno == ENXIO)
            run.begin = end;  // nothing but a hole up to the end of the file
    } else {
        run.begin = std::min(uint64_t(data), end);
        const off_t hole = lseek(source, data, SEEK_HOLE);
        if (hole >= 0)
            run.end = std::min(uint64_t(hole), end);
    }
    if (was >= 0)
        lseek(source, was, SEEK_SET);
#else
    (void)source;
#endif
    if (run.end < run.begin)
        run.end = run.begin;
    return run;
}

// The bytes of [from, from + length) that hold data rather than a hole.
uint64_t dataBytesIn(int source, uint64_t from, uint64_t length) {
    uint64_t data = 0;
    for (uint64_t at = from; at < from + length;) {
        const DataRun run = nextDataRun(source, at, from + length);
        if (run.begin == run.end)
            break;
        data += run.end - run.begin;
        at = run.end;
    }
    return data;
}

bool writeAll(int target, uint64_t offset, const uint8_t* bytes, uint64_t size) {
    while (size > 0) {
        const ssize_t done = pwrite(target, bytes, size_t(size), off_t(offset));
        if (done <= 0) {
            if (done < 0 && errno == EINTR)
                continue;
            return false;
        }
        bytes += done;
        offset += uint64_t(done);
        size -= uint64_t(done);
    }
    return true;
}

// Copies [from, from + size) of the source to `to` in the target, by the
// kernel where it can and through a buffer where it cannot.
bool copyRange(int source, int target, uint64_t from, uint64_t to, uint64_t size) {
#ifdef __linux__
    off_t in = off_t(from);
    off_t out = off_t(to);
    // The first piece ends where the source reaches a kCopyAlignment
    // boundary: the rest then runs between aligned offsets wherever the move
    // allows it.
    uint64_t piece = std::min(size, (kCopyAlignment - from % kCopyAlignment) % kCopyAlignment);
    while (size > 0) {
        if (piece == 0)
            piece = size;
        const ssize_t done = copy_file_range(source, &in, target, &out, size_t(piece), 0);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;  // not supported here, or the source ended: the buffer copies the rest
        size -= uint64_t(done);
        piece -= uint64_t(done);
    }
    from = uint64_t(in);
    to = uint64_t(out);
#endif
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(size, 1 << 20)));
    while (size > 0) {
        const size_t piece = size_t(std::min<uint64_t>(size, buffer.size()));
        const ssize_t got = pread(source, buffer.data(), piece, off_t(from));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || !writeAll(target, to, buffer.data(), uint64_t(got)))
            return false;
        from += uint64_t(got);
        to += uint64_t(got);
        size -= uint64_t(got);
    }
    return true;
}

#ifdef __linux__
// Whether the file has the attribute with this value already: one that a
// user may not set (a security label) is often given to a new file by the
// folder it is made in.
bool holdsAttribute(int file, const char* name, const std::vector<char>& value) {
    std::vector<char> held(value.size() + 1);
    const ssize_t got = fgetxattr(file, name, held.data(), held.size());
    return got == ssize_t(value.size()) && std::equal(value.begin(), value.end(), held.begin());
}
#endif

// Extended attributes (ACLs included) of the original onto the new file.
bool copyExtendedAttributes(int source, int target) {
#ifdef __linux__
    const ssize_t length = flistxattr(source, nullptr, 0);
    if (length < 0)
        return errno == ENOTSUP;
    std::vector<char> names(size_t(length) + 1, '\0');
    if (length > 0 && flistxattr(source, names.data(), names.size()) < 0)
        return false;
    for (size_t at = 0; at < size_t(length); at += std::string(names.data() + at).size() + 1) {
        const char* name = names.data() + at;
        const ssize_t size = fgetxattr(source, name, nullptr, 0);
        if (size < 0)
            return false;
        std::vector<char> value(size_t(size) + 1);
        const ssize_t got = fgetxattr(source, name, value.data(), value.size());
        if (got < 0)
            return false;
        value.resize(size_t(got));
        if (fsetxattr(target, name, value.data(), value.size(), 0) != 0 &&
            !holdsAttribute(target, name, value))
            return false;
    }
#else
    (void)source;
    (void)target;
#endif
    return true;
}

// Makes the new file the original's in owner, group and permission bits,
// and tells whether it is: a user who may not give a file away (a member of
// the group of a shared folder, anyone in a world-writable one) would
// otherwise become the owner of the file behind its owner's back.
bool takeOriginalsOwnership(int target, const struct stat& original) {
    if (fchown(target, original.st_uid, original.st_gid) != 0)
        (void)!fchown(target, uid_t(-1), original.st_gid);
    // After the owner, since a change of owner clears set-ID bits.
    (void)!fchmod(target, original.st_mode & 07777);
    struct stat made {};
    return fstat(target, &made) == 0 && made.st_uid == original.st_uid && made.st_gid == original.st_gid &&
           (made.st_mode & 07777) == (original.st_mode & 07777);
}

// The name of `path` in its folder.
std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every name is used relative to the folder's handle, taken when the new
// file is made: if the folder is renamed or moved meanwhile, the new file is
// still renamed over the original, or removed, where they both stand.
struct PlatformHandles final : ReplacementFile::Handles {
    int folder = -1;
    std::string name;  // the original's, in the folder
    std::string temp;  // the new file's, in the folder
    struct stat original {};
    int source = -1;  // the editor's, not closed here
    int target = -1;
    bool renamed = false;

    bool writeAt(uint64_t offset, const uint8_t* bytes, uint64_t size) override {
        return writeAll(target, offset, bytes, size);
    }

    // Whether the original's name in the folder still names it.
    bool nameLeadsToOriginal() const {
        struct stat named {};
        return fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
               named.st_dev == original.st_dev && named.st_ino == original.st_ino;
    }

    ~PlatformHandles() override {
        if (target >= 0)
            close(target);
        if (folder >= 0) {
            if (!renamed && !crashed)
                unlinkat(folder, temp.c_str(), 0);
            close(folder);
        }
    }
};

}  // namespace

void removeLeftoverReplacement(const std::string& path) {
    unlink(replacementPathFor(path).c_str());
}

std::unique_ptr<ReplacementFile> ReplacementFile::create(const std::string& path, NativeHandle original,
                                                         const ReplacementShape& shape,
                                                         ZelMp4Fallback& refusal) {
    runRewriteStartHook(path);
    refusal = ZelMp4FallbackLayout;
    if (original == kNoNativeHandle)
        return nullptr;
    auto handles = std::make_unique<PlatformHandles>();
    handles->name = nameOf(path);
    handles->temp = nameOf(replacementPathFor(path));
    handles->source = int(original);
    if (fstat(handles->source, &handles->original) != 0 || !S_ISREG(handles->original.st_mode))
        return nullptr;
    // A second name would keep naming the old file after the rename.
    refusal = ZelMp4FallbackHardLinks;
    if (handles->original.st_nlink != 1)
        return nullptr;
    refusal = ZelMp4FallbackSizeLimit;
    if (!platform::fileSizeLimitAllows(shape.size))
        return nullptr;
    uint64_t needed = shape.size;
    for (const ReplacementShape::Copy& copy : shape.copies)
        needed -= copy.length - dataBytesIn(handles->source, copy.from, copy.length);
    refusal = ZelMp4FallbackFolder;
    handles->folder = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct statvfs disk {};
    if (handles->folder < 0 || fstatvfs(handles->folder, &disk) != 0)
        return nullptr;
    // The folder reached by the path now must be the one that holds the file.
    refusal = ZelMp4FallbackMoved;
    if (!handles->nameLeadsToOriginal())
        return nullptr;
    refusal = ZelMp4FallbackDiskRoom;
    if (uint64_t(disk.f_bavail) * disk.f_frsize < needed)
        return nullptr;
    // A new file an earlier save left behind.
    unlinkat(handles->folder, handles->temp.c_str(), 0);
    refusal = ZelMp4FallbackFolder;
    handles->target =
        openat(handles->folder, handles->temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (handles->target < 0)
        return nullptr;
    refusal = ZelMp4FallbackOwner;
    if (!takeOriginalsOwnership(handles->target, handles->original))
        return nullptr;
    refusal = ZelMp4FallbackAttributes;
    if (!copyExtendedAttributes(handles->source, handles->target))
        return nullptr;
    // Its full size at once: what is never written, a hole of the original
    // among them, stays a hole.
    refusal = ZelMp4FallbackDiskRoom;
    if (ftruncate(handles->target, off_t(shape.size)) != 0)
        return nullptr;
    refusal = ZelMp4FallbackNone;
    return std::unique_ptr<ReplacementFile>(new ReplacementFile(std::move(handles)));
}

bool ReplacementFile::copyFromOriginal(uint64_t from, uint64_t to, uint64_t size) {
    PlatformHandles& h = static_cast<PlatformHandles&>(*handles_);
    if (!h.enter(ReplacementStep::copy))
        return false;
    for (uint64_t at = from; at < from + size;) {
        const DataRun run = nextDataRun(h.source, at, from + size);
        if (run.begin == run.end)
            break;
        if (!copyRange(h.source, h.target, run.begin, to + (run.begin - from), run.end - run.begin))
            return false;
        at = run.end;
    }
    return true;
}

ReplacementFile::Outcome ReplacementFile::replaceOriginal(ZelMp4Fallback& refusal,
                                                          const std::function<bool()>& holdReaders) {
    PlatformHandles& h = static_cast<PlatformHandles&>(*handles_);
    // The writes may have cleared set-ID bits that the owner had set.
    refusal = ZelMp4FallbackOwner;
    if (fchmod(h.target, h.original.st_mode & 07777) != 0)
        return Outcome::refused;
    refusal = ZelMp4FallbackWriteFailed;
    if (!h.enter(ReplacementStep::sync) || fsync(h.target) != 0)
        return h.crashed ? Outcome::failed : Outcome::refused;
    refusal = ZelMp4FallbackInUse;
    if (!holdReaders())
        return Outcome::refused;
    refusal = ZelMp4FallbackRenameFailed;
    if (!h.enter(ReplacementStep::rename))
        return h.crashed ? Outcome::failed : Outcome::refused;
    // Another file under the original's name (the original renamed or
    // replaced meanwhile) must not be overwritten.
    if (!h.nameLeadsToOriginal())
        return Outcome::moved;
    errno = 0;
    if (renameat(h.folder, h.temp.c_str(), h.folder, h.name.c_str()) != 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            refusal = ZelMp4FallbackFolder;
        return Outcome::refused;
    }
    h.renamed = true;
    if (!h.enter(ReplacementStep::syncDirectory))
        return Outcome::failed;
    return fsync(h.folder) == 0 ? Outcome::replaced : Outcome::failed;
}

}  // namespace zel::mp4

#endif
