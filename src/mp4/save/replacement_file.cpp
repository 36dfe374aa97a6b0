#include "mp4/save/replacement_file.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/file_size_limit.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/path_open.h"
#include "platform/utf16_path.h"
#else
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#endif

namespace zel::mp4 {

namespace {

ReplacementStepHook gHook = nullptr;
RewriteStartHook gStartHook = nullptr;

}  // namespace

void setReplacementStepHookForTesting(ReplacementStepHook hook) {
    gHook = hook;
}

void setRewriteStartHookForTesting(RewriteStartHook hook) {
    gStartHook = hook;
}

std::string replacementPathFor(const std::string& path) {
#ifdef _WIN32
    const size_t slash = path.find_last_of("\\/");
#else
    const size_t slash = path.find_last_of('/');
#endif
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return dir + "." + name + ".zelmp4-new";
}

namespace {

// What the test hook lets each step do. False when the step may not run; a
// crash also stops everything after it.
struct StepGate {
    bool crashed = false;  // a test stopped the save as if the process died

    bool enter(ReplacementStep step) {
        if (crashed)
            return false;
        switch (gHook ? gHook(step) : StepFault::none) {
            case StepFault::none:
                return true;
            case StepFault::crash:
                crashed = true;
                return false;
            case StepFault::error:
                errno = EIO;  // as a failing disk would
                return false;
        }
        return false;
    }
};

}  // namespace

#ifdef _WIN32

namespace {

// Files are read and written in pieces of this size, so that neither a
// buffer nor one call grows with the file.
constexpr DWORD kPiece = 1 << 20;

// The full form of a path, in the extended-length form when it passes the
// classic limit: the hidden names are longer than the original's.
std::wstring fullWidePath(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
    if (written == 0 || written >= needed)
        return path;
    full.resize(written);
    if (full.size() < MAX_PATH - 1)
        return full;
    const std::u16string extended = platform::extendedLengthPath(std::u16string(full.begin(), full.end()));
    return std::wstring(extended.begin(), extended.end());
}

struct HiddenNames {
    std::wstring original;
    std::wstring folder;  // ends in a separator
    std::wstring replacement;
    std::wstring backup;  // where ReplaceFileW puts the original on its way out
};

bool hiddenNamesFor(const std::string& path, HiddenNames& names) {
    const std::wstring wide = platform::widePath(path.c_str(), platform::PathRole::existingFile);
    if (wide.empty())
        return false;
    names.original = fullWidePath(wide);
    const size_t separator = names.original.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return false;
    names.folder = names.original.substr(0, separator + 1);
    const std::wstring name = names.original.substr(separator + 1);
    names.replacement = fullWidePath(names.folder + L"." + name + L".zelmp4-new");
    names.backup = fullWidePath(names.folder + L"." + name + L".zelmp4-old");
    return true;
}

OVERLAPPED at(uint64_t offset) {
    OVERLAPPED position = {};
    position.Offset = DWORD(offset);
    position.OffsetHigh = DWORD(offset >> 32);
    return position;
}

bool writeAll(HANDLE file, uint64_t offset, const uint8_t* bytes, uint64_t size) {
    while (size > 0) {
        const DWORD piece = DWORD(std::min<uint64_t>(size, kPiece));
        OVERLAPPED position = at(offset);
        DWORD done = 0;
        if (!WriteFile(file, bytes, piece, &done, &position) || done == 0)
            return false;
        bytes += done;
        offset += done;
        size -= done;
    }
    return true;
}

}  // namespace

struct ReplacementFile::Handles : StepGate {
    HiddenNames names;
    HANDLE source = INVALID_HANDLE_VALUE;  // the editor's, not closed here
    HANDLE target = INVALID_HANDLE_VALUE;
    bool renamed = false;

    ~Handles() {
        closeAll();
        if (!renamed && !crashed)
            DeleteFileW(names.replacement.c_str());
    }

    void closeAll() {
        if (target != INVALID_HANDLE_VALUE)
            CloseHandle(target);
        target = INVALID_HANDLE_VALUE;
    }
};

void removeLeftoverReplacement(const std::string& path) {
    HiddenNames names;
    if (!hiddenNamesFor(path, names))
        return;
    DeleteFileW(names.replacement.c_str());
    // Only a replace that finished leaves the original under this name
    // while the path names a file.
    DeleteFileW(names.backup.c_str());
}

std::unique_ptr<ReplacementFile> ReplacementFile::create(const std::string& path, NativeHandle original,
                                                         const ReplacementShape& shape,
                                                         ZelMp4Fallback& refusal) {
    if (gStartHook)
        gStartHook(path);
    refusal = ZelMp4FallbackLayout;
    auto handles = std::make_unique<Handles>();
    handles->source = reinterpret_cast<HANDLE>(original);
    if (original == kNoNativeHandle || !hiddenNamesFor(path, handles->names))
        return nullptr;
    const HiddenNames& names = handles->names;
    // A second name would keep naming the old file after the replace.
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handles->source, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return nullptr;
    refusal = ZelMp4FallbackHardLinks;
    if (information.nNumberOfLinks != 1)
        return nullptr;
    ULARGE_INTEGER available;
    refusal = ZelMp4FallbackFolder;
    if (!GetDiskFreeSpaceExW(names.folder.c_str(), &available, nullptr, nullptr))
        return nullptr;
    refusal = ZelMp4FallbackDiskRoom;
    if (available.QuadPart < shape.size)
        return nullptr;
    removeLeftoverReplacement(path);
    refusal = ZelMp4FallbackFolder;
    handles->target = CreateFileW(names.replacement.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handles->target == INVALID_HANDLE_VALUE)
        return nullptr;
    refusal = ZelMp4FallbackNone;
    return std::unique_ptr<ReplacementFile>(new ReplacementFile(std::move(handles)));
}

bool ReplacementFile::copyFromOriginal(uint64_t from, uint64_t to, uint64_t size) {
    if (!handles_->enter(ReplacementStep::copy))
        return false;
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(size, kPiece)));
    while (size > 0) {
        const DWORD piece = DWORD(std::min<uint64_t>(size, buffer.size()));
        OVERLAPPED position = at(from);
        DWORD got = 0;
        if (!ReadFile(handles_->source, buffer.data(), piece, &got, &position) || got == 0 ||
            !writeAll(handles_->target, to, buffer.data(), got))
            return false;
        from += got;
        to += got;
        size -= got;
    }
    return true;
}

ReplacementFile::Outcome ReplacementFile::replaceOriginal(ZelMp4Fallback& refusal,
                                                          const std::function<bool()>& holdReaders) {
    Handles& h = *handles_;
    refusal = ZelMp4FallbackWriteFailed;
    if (!h.enter(ReplacementStep::sync) || !FlushFileBuffers(h.target))
        return h.crashed ? Outcome::failed : Outcome::refused;
    // ReplaceFileW opens both files itself, and the new one was made without
    // sharing.
    h.closeAll();
    refusal = ZelMp4FallbackInUse;
    if (!holdReaders())
        return Outcome::refused;
    if (!h.enter(ReplacementStep::rename)) {
        refusal = ZelMp4FallbackRenameFailed;
        return h.crashed ? Outcome::failed : Outcome::refused;
    }
    const HiddenNames& names = h.names;
    // ReplaceFileW rather than a rename over the original: it gives the new
    // file the original's security descriptor, attributes and named streams,
    // as the POSIX side copies mode, owner and extended attributes. With a
    // backup name each of its failures leaves both files under known names.
    if (ReplaceFileW(names.original.c_str(), names.replacement.c_str(), names.backup.c_str(), 0, nullptr,
                     nullptr)) {
        h.renamed = true;
        DeleteFileW(names.backup.c_str());
    } else {
        switch (GetLastError()) {
            case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
                // The original stands under the backup name and the new file
                // under its hidden one: finish the move, or put the original back.
                if (MoveFileExW(names.replacement.c_str(), names.original.c_str(), MOVEFILE_WRITE_THROUGH)) {
                    h.renamed = true;
                    DeleteFileW(names.backup.c_str());
                    break;
                }
                if (!MoveFileExW(names.backup.c_str(), names.original.c_str(), MOVEFILE_WRITE_THROUGH)) {
                    h.crashed = true;  // keep both files for whoever looks
                    return Outcome::failed;
                }
                return Outcome::refused;
            case ERROR_NOT_SUPPORTED:
            case ERROR_INVALID_FUNCTION:
            case ERROR_INVALID_PARAMETER:
            case ERROR_CALL_NOT_IMPLEMENTED:
                // A file system that cannot merge the two files' streams and
                // descriptors still renames one over the other in one step.
                if (!MoveFileExW(names.replacement.c_str(), names.original.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                    return Outcome::refused;
                h.renamed = true;
                break;
            default:
                // Held open without shared delete by another program, or not
                // removable: both files keep their names.
                return Outcome::refused;
        }
    }
    // Windows offers no sync of a folder to a program without backup rights.
    // A flush of the file under its new name commits the file system's
    // journal, which carries the rename, as far as the file system keeps one.
    if (!h.enter(ReplacementStep::syncDirectory))
        return Outcome::failed;
    const HANDLE named = CreateFileW(names.original.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool flushed = named != INVALID_HANDLE_VALUE && FlushFileBuffers(named);
    if (named != INVALID_HANDLE_VALUE)
        CloseHandle(named);
    return flushed ? Outcome::replaced : Outcome::failed;
}

#else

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

}  // namespace

struct ReplacementFile::Handles : StepGate {
    std::string path;
    std::string temp;
    struct stat original {};
    int source = -1;  // the editor's, not closed here
    int target = -1;
    bool renamed = false;

    ~Handles() {
        if (target >= 0)
            close(target);
        if (!renamed && !crashed)
            unlink(temp.c_str());
    }
};

void removeLeftoverReplacement(const std::string& path) {
    unlink(replacementPathFor(path).c_str());
}

std::unique_ptr<ReplacementFile> ReplacementFile::create(const std::string& path, NativeHandle original,
                                                         const ReplacementShape& shape,
                                                         ZelMp4Fallback& refusal) {
    if (gStartHook)
        gStartHook(path);
    refusal = ZelMp4FallbackLayout;
    if (original == kNoNativeHandle)
        return nullptr;
    auto handles = std::make_unique<Handles>();
    handles->path = path;
    handles->temp = replacementPathFor(path);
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
    struct statvfs disk {};
    if (statvfs(directoryOf(path).c_str(), &disk) != 0) {
        refusal = ZelMp4FallbackFolder;
        return nullptr;
    }
    refusal = ZelMp4FallbackDiskRoom;
    if (uint64_t(disk.f_bavail) * disk.f_frsize < needed)
        return nullptr;
    removeLeftoverReplacement(path);
    refusal = ZelMp4FallbackFolder;
    handles->target = open(handles->temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
    if (!handles_->enter(ReplacementStep::copy))
        return false;
    for (uint64_t at = from; at < from + size;) {
        const DataRun run = nextDataRun(handles_->source, at, from + size);
        if (run.begin == run.end)
            break;
        if (!copyRange(handles_->source, handles_->target, run.begin, to + (run.begin - from),
                       run.end - run.begin))
            return false;
        at = run.end;
    }
    return true;
}

ReplacementFile::Outcome ReplacementFile::replaceOriginal(ZelMp4Fallback& refusal,
                                                          const std::function<bool()>& holdReaders) {
    Handles& h = *handles_;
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
    errno = 0;
    if (!h.enter(ReplacementStep::rename) || rename(h.temp.c_str(), h.path.c_str()) != 0) {
        const bool denied = errno == EACCES || errno == EPERM || errno == EROFS;
        refusal = denied ? ZelMp4FallbackFolder : ZelMp4FallbackRenameFailed;
        return h.crashed ? Outcome::failed : Outcome::refused;
    }
    h.renamed = true;
    if (!h.enter(ReplacementStep::syncDirectory))
        return Outcome::failed;
    const int dir = open(directoryOf(h.path).c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = dir >= 0 && fsync(dir) == 0;
    if (dir >= 0)
        close(dir);
    return synced ? Outcome::replaced : Outcome::failed;
}

#endif

bool ReplacementFile::write(uint64_t offset, const void* data, uint64_t size) {
    return handles_->enter(ReplacementStep::write) &&
           writeAll(handles_->target, offset, static_cast<const uint8_t*>(data), size);
}

ReplacementFile::ReplacementFile(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

ReplacementFile::~ReplacementFile() = default;

bool ReplacementFile::crashed() const {
    return handles_->crashed;
}

}  // namespace zel::mp4
