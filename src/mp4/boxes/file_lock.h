// Exclusive editing: an open for modification holds the editors' lock alone
// for the life of the handle, so that no two editors plan their saves from
// the same state; a reader shares the saves' lock with other readers while
// it reads, and a save holds that one alone while it writes, so that a
// reader never sees a save half done and never waits for an idle editor.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "mp4/boxes/file_io.h"

namespace zel::mp4 {

// How long an open waits for a conflicting holder to let the file go.
constexpr std::chrono::milliseconds kLockWait{5000};

// Tests shorten the wait; zero restores kLockWait.
void setLockWaitForTesting(std::chrono::milliseconds wait);

// The wait of the opens and saves this thread makes, for a host that chose
// its own; a negative wait restores the default (kLockWait, or the tests').
// With a wait chosen, a second editor of a file this process edits waits
// for the first too, instead of being refused at once.
void setThreadLockWait(std::chrono::milliseconds wait);

// The bytes each lock covers: far past the end of any real file, since
// Windows byte-range locks are mandatory (a locked byte cannot be read
// through another handle), which keeps them advisory.
constexpr uint64_t kEditorsLockOffset = 0x7FFFFFFFFFFFFFFEull;
constexpr uint64_t kSavesLockOffset = 0x7FFFFFFFFFFFFFFDull;

// Held from acquire until release or destruction. Editors of one file within
// this process know each other: a second editor of a file this process is
// already editing is refused at once, since waiting for itself would only
// run out the clock. (A reader holds its lock only inside a call, so a save
// waits for it.)
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // True once held (or when the file system keeps no locks); false when
    // another holder kept the range past the wait: another editor for the
    // editors' range, a save or readers for the saves'. `io` must outlive
    // the lock.
    bool acquire(FileIo& io, LockRange range, LockKind kind);
    void release();

private:
    FileIo* io_ = nullptr;
    bool osLockHeld_ = false;
    bool registered_ = false;
    FileIdentity identity_;
    LockRange range_ = LockRange::saves;
};

// The stdio file's side of the locks: open file description locks on Linux
// (F_OFD_SETLK, which two opens in one process conflict on, as two editors
// should), LockFileEx ranges on Windows; elsewhere flock for the editors and
// no lock for the saves.
LockAttempt tryLockStdioFile(std::FILE* file, LockRange range, LockKind kind);
void unlockStdioFile(std::FILE* file, LockRange range);
bool stdioFileIdentity(std::FILE* file, FileIdentity& identity);

// Whether the path still names the file with this identity, and not one that
// another program put there by a rename or a replace (or nothing).
bool pathStillNames(const std::string& path, const FileIdentity& identity);

// The path made absolute, so that it names the same file after the process
// changes its working directory; the path as it is where that cannot be done.
std::string absolutePath(const std::string& path);

}  // namespace zel::mp4
