// Exclusive editing: an open for modification holds its file alone for the
// life of the handle, so that no two editors plan their saves from the same
// state; a reader shares the file with other readers while it reads, so that
// it never sees an editor's save half done.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "mp4/boxes/file_io.h"
#include "mp4/container_status.h"

namespace zel::mp4 {

// How long an open waits for a conflicting holder to let the file go.
constexpr std::chrono::milliseconds kLockWait{5000};

// Tests shorten the wait; zero restores kLockWait.
void setLockWaitForTesting(std::chrono::milliseconds wait);

// Held from acquire until release or destruction. Opens of one file within
// this process know each other: a reader next to this process's own editor
// takes no lock of its own (the editor is not saving while the process
// reads), and a second editor of a file this process is already editing is
// refused at once, since waiting for itself would only run out the clock.
// (A reader holds its lock only inside a call, so an editor waits for it.)
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Ok once held (or when the file system keeps no locks); Locked when
    // another holder kept the file past the wait. `io` must outlive the lock.
    ZelMp4Status acquire(FileIo& io, LockKind kind);
    void release();

private:
    FileIo* io_ = nullptr;
    bool osLockHeld_ = false;
    bool registered_ = false;
    FileIdentity identity_;
    LockKind kind_ = LockKind::shared;
};

// The stdio file's side of the locks (flock on POSIX, LockFileEx on Windows).
LockAttempt tryLockStdioFile(std::FILE* file, LockKind kind);
void unlockStdioFile(std::FILE* file);
bool stdioFileIdentity(std::FILE* file, FileIdentity& identity);

// Whether the path still names the file with this identity, and not one that
// another program put there by a rename or a replace (or nothing).
bool pathStillNames(const std::string& path, const FileIdentity& identity);

// The path made absolute, so that it names the same file after the process
// changes its working directory; the path as it is where that cannot be done.
std::string absolutePath(const std::string& path);

}  // namespace zel::mp4
