#include "mp4/boxes/file_lock.h"

#include "mp4/boxes/thread_state.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "platform/path_open.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#endif

namespace zel::mp4 {

namespace {

std::chrono::milliseconds gLockWaitForTesting{0};
// Negative: none chosen. A count, not a duration, for the static TLS block.
ZEL_THREAD_STATE int64_t tLockWaitMs = -1;

// This process's locked files, as a plain list in zero-initialised storage,
// so that loading the module runs no code. Files are opened one or two at a
// time, so a list is searched in no time.
struct HeldFile {
    FileIdentity identity;
    HeldFile* next = nullptr;
};
// Read and changed only while a HeldFilesGuard exists.
HeldFile* gHeldFiles = nullptr;
std::atomic_flag gHeldFilesBusy = ATOMIC_FLAG_INIT;

// A spin lock over the list. The acquire and release orders make one holder's list changes visible
// to the next. It is not recursive: a second guard in the same thread would spin forever, so the
// list functions take none themselves and rely on their caller's.
class HeldFilesGuard {
public:
    HeldFilesGuard() {
        while (gHeldFilesBusy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    ~HeldFilesGuard() { gHeldFilesBusy.clear(std::memory_order_release); }
    HeldFilesGuard(const HeldFilesGuard&) = delete;
    HeldFilesGuard& operator=(const HeldFilesGuard&) = delete;
};

HeldFile* findHeld(const FileIdentity& identity) {
    for (HeldFile* held = gHeldFiles; held; held = held->next) {
        if (held->identity == identity)
            return held;
    }
    return nullptr;
}

void addHeld(const FileIdentity& identity) {
    HeldFile* added = new HeldFile;
    added->identity = identity;
    added->next = gHeldFiles;
    gHeldFiles = added;
}

// Walks the links rather than the entries, so that removing the head and removing a later entry
// are the same assignment. An identity that is not listed changes nothing.
void dropHeld(const FileIdentity& identity) {
    HeldFile** link = &gHeldFiles;
    while (*link && !((*link)->identity == identity)) link = &(*link)->next;
    HeldFile* held = *link;
    if (!held)
        return;
    *link = held->next;
    delete held;
}

std::chrono::milliseconds currentLockWait() {
    if (tLockWaitMs >= 0)
        return std::chrono::milliseconds(tLockWaitMs);
    return gLockWaitForTesting.count() > 0 ? gLockWaitForTesting : kLockWait;
}

// A host that chose a wait may edit one file from two threads: the second
// editor waits for the first as it would for another process. Without one,
// a second editor in the process is refused at once (a single-threaded
// host would only wait for itself).
bool inProcessEditorLetGo(const FileIdentity& identity) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + currentLockWait();
    for (;;) {
        {
            HeldFilesGuard guard;
            if (!findHeld(identity))
                return true;
        }
        if (tLockWaitMs < 0 || Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Polls, since neither flock nor LockFileEx waits with a time limit. The
// delay grows so that a long wait costs little, yet stays short enough that
// a waiter gets the file soon after the holder lets go.
bool lockWithinWait(FileIo& io, LockRange range, LockKind kind, bool& held) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + currentLockWait();
    std::chrono::milliseconds delay{2};
    for (;;) {
        switch (io.tryLock(range, kind)) {
            case LockAttempt::held:
                held = true;
                return true;
            case LockAttempt::unsupported:
                held = false;
                return true;
            case LockAttempt::busy:
                break;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(delay, deadline - now));
        delay = std::min(delay * 2, std::chrono::milliseconds{50});
    }
}

}  // namespace

void setLockWaitForTesting(std::chrono::milliseconds wait) {
    gLockWaitForTesting = wait;
}

void setThreadLockWait(std::chrono::milliseconds wait) {
    tLockWaitMs = wait.count() < 0 ? -1 : int64_t(wait.count());
}

bool FileLock::acquire(FileIo& io, LockRange range, LockKind kind) {
    release();
    io_ = &io;
    range_ = range;
    const bool known = range == LockRange::editors && io.identity(identity_);
    if (known && !inProcessEditorLetGo(identity_))
        return false;
    if (!lockWithinWait(io, range, kind, osLockHeld_))
        return false;
    if (known) {
        HeldFilesGuard guard;
        addHeld(identity_);
        registered_ = true;
    }
    return true;
}

void FileLock::release() {
    // The list entry goes before the system lock. In the reverse order, an editor arriving in
    // between would be refused at once over a file already free; this way it passes the list and
    // merely polls.
    if (registered_) {
        HeldFilesGuard guard;
        dropHeld(identity_);
        registered_ = false;
    }
    if (osLockHeld_) {
        io_->unlock(range_);
        osLockHeld_ = false;
    }
}

#ifdef _WIN32

namespace {

HANDLE handleOf(std::FILE* file) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

// Splits the 64-bit offset into the two halves Windows takes: the editors' offset becomes high
// 0x7FFFFFFF and low 0xFFFFFFFE. Locking and unlocking both build the range here, since
// UnlockFileEx needs exactly the range that was locked.
OVERLAPPED lockRange(LockRange which) {
    const uint64_t offset = which == LockRange::editors ? kEditorsLockOffset : kSavesLockOffset;
    OVERLAPPED range = {};
    range.Offset = DWORD(offset & 0xFFFFFFFFu);
    range.OffsetHigh = DWORD(offset >> 32);
    return range;
}

}  // namespace

LockAttempt tryLockStdioFile(std::FILE* file, LockRange which, LockKind kind) {
    const HANDLE handle = handleOf(file);
    if (handle == INVALID_HANDLE_VALUE)
        return LockAttempt::unsupported;
    OVERLAPPED range = lockRange(which);
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(handle, flags, 0, 1, 0, &range))
        return LockAttempt::held;
    const DWORD error = GetLastError();
    // Only a conflict is worth polling for; other errors would make the caller wait for nothing.
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockAttempt::busy
                                                                      : LockAttempt::unsupported;
}

void unlockStdioFile(std::FILE* file, LockRange which) {
    const HANDLE handle = handleOf(file);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    OVERLAPPED range = lockRange(which);
    UnlockFileEx(handle, 0, 1, 0, &range);
}

bool stdioFileIdentity(std::FILE* file, FileIdentity& identity) {
    const HANDLE handle = handleOf(file);
    BY_HANDLE_FILE_INFORMATION information;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information))
        return false;
    identity.device = information.dwVolumeSerialNumber;
    // Joins the halves of the file index: high 1 and low 2 give 0x100000002. pathStillNames must
    // join them the same way for its comparison to hold.
    identity.file = (uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}

bool pathStillNames(const std::string& path, const FileIdentity& identity) {
    const std::wstring wide = platform::widePath(path.c_str(), platform::PathRole::existingFile);
    if (wide.empty())
        return false;
    // No access asked, so that no holder's sharing stands in the way.
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    // Closed before the comparison, so that both outcomes release the handle.
    CloseHandle(handle);
    return known && information.dwVolumeSerialNumber == identity.device &&
           ((uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow) == identity.file;
}

std::string absolutePath(const std::string& path) {
    return path;
}

#else

#ifdef F_OFD_SETLK

namespace {

// One byte of the range, as open file description locks: they belong to
// the open, not the process, so two opens of one file conflict even within
// one process, and closing another descriptor of the file drops none.
int setOfdLock(std::FILE* file, LockRange which, short type) {
    // Zeroed because open file description locks require l_pid to be 0.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(which == LockRange::editors ? kEditorsLockOffset : kSavesLockOffset);
    lock.l_len = 1;
    return fcntl(fileno(file), F_OFD_SETLK, &lock);
}

}  // namespace

LockAttempt tryLockStdioFile(std::FILE* file, LockRange which, LockKind kind) {
    // The caller's errno is put back after the attempt, so that polling does not hide an earlier
    // error.
    const int saved = errno;
    const int result = setOfdLock(file, which, kind == LockKind::exclusive ? F_WRLCK : F_RDLCK);
    const int error = errno;
    errno = saved;
    if (result == 0)
        return LockAttempt::held;
    // A conflict may show as either EAGAIN or EACCES; an interrupted call counts as busy so that
    // the poll repeats it.
    return error == EAGAIN || error == EACCES || error == EINTR ? LockAttempt::busy
                                                                : LockAttempt::unsupported;
}

void unlockStdioFile(std::FILE* file, LockRange which) {
    const int saved = errno;
    setOfdLock(file, which, F_UNLCK);
    errno = saved;
}

#else

LockAttempt tryLockStdioFile(std::FILE* file, LockRange which, LockKind kind) {
    // flock covers the whole file and keeps one lock per open, so a saves' lock here would convert
    // the editors' lock instead of standing beside it.
    if (which == LockRange::saves)
        return LockAttempt::unsupported;
    const int operation = (kind == LockKind::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const int saved = errno;
    const int result = flock(fileno(file), operation);
    const int error = errno;
    errno = saved;
    if (result == 0)
        return LockAttempt::held;
    return error == EWOULDBLOCK || error == EINTR ? LockAttempt::busy : LockAttempt::unsupported;
}

void unlockStdioFile(std::FILE* file, LockRange which) {
    // LOCK_UN would drop the editors' lock held through the same open.
    if (which == LockRange::saves)
        return;
    const int saved = errno;
    flock(fileno(file), LOCK_UN);
    errno = saved;
}

#endif

bool stdioFileIdentity(std::FILE* file, FileIdentity& identity) {
    struct stat information;
    if (fstat(fileno(file), &information) != 0)
        return false;
    identity.device = static_cast<uint64_t>(information.st_dev);
    identity.file = static_cast<uint64_t>(information.st_ino);
    return true;
}

// Follows symbolic links, so a link to the file still matches, while a new file renamed onto the
// path has another inode and does not.
bool pathStillNames(const std::string& path, const FileIdentity& identity) {
    struct stat information;
    if (stat(path.c_str(), &information) != 0)
        return false;
    return static_cast<uint64_t>(information.st_dev) == identity.device &&
           static_cast<uint64_t>(information.st_ino) == identity.file;
}

std::string absolutePath(const std::string& path) {
    // Resolves symbolic links too, and fails for a path that does not exist, which is then
    // returned as given. The buffer comes from malloc, hence the free after copying.
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string absolute(resolved);
    std::free(resolved);
    return absolute;
}

#endif

}  // namespace zel::mp4
