// The one small I/O interface between the container layer and the disk, so
// that tests can inject faults (an error, or a crash after write N).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mp4/boxes/change_stamp.h"

namespace zel::mp4 {

// Two advisory locks on one file, each on a byte range of its own. Editors
// hold the editors' range alone for the life of a handle, so that no two
// plan from the same state. Readers share the saves' range while they read,
// and a save holds it alone while it writes: a reader waits only for a save
// in progress, never for an idle editor.
enum class LockRange { editors, saves };
enum class LockKind { shared, exclusive };
enum class LockAttempt {
    held,         // the lock is this open's until unlock or close
    busy,         // another open holds a lock that conflicts
    unsupported,  // the file system keeps no locks: go on without one
};

// The file itself rather than its path: two opens of one file, by any
// names, carry the same identity.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    bool operator==(const FileIdentity& other) const { return device == other.device && file == other.file; }
};

// The system's own handle of an open file: a descriptor on POSIX, a HANDLE
// on Windows.
using NativeHandle = intptr_t;
constexpr NativeHandle kNoNativeHandle = -1;

class FileIo {
public:
    virtual ~FileIo() = default;
    // Each call reports success; a short read is a failure.
    virtual bool readAt(uint64_t offset, void* buffer, uint64_t size) = 0;
    virtual bool writeAt(uint64_t offset, const void* buffer, uint64_t size) = 0;
    virtual bool truncate(uint64_t size) = 0;
    // Flushes everything written so far to stable storage.
    virtual bool sync() = 0;
    // Flushes the data written so far, for a file whose size has not changed
    // since its last sync: what a later write must not overtake is on disk,
    // without the cost of flushing the rest of the file's metadata.
    virtual bool syncData() { return sync(); }
    virtual uint64_t size() const = 0;

    // Advisory locks between processes, and what they need. Files that know no other process (in memory, test
    // doubles) keep these defaults: every lock is held at once and the size never changes behind the open's
    // back.
    virtual LockAttempt tryLock(LockRange range, LockKind kind) {
        (void)range;
        (void)kind;
        return LockAttempt::held;
    }
    virtual void unlock(LockRange range) { (void)range; }
    virtual bool identity(FileIdentity& identity) const {
        (void)identity;
        return false;
    }
    // The handle this open reads through, for calls that copy or inspect the
    // file by its handle, never again by its name (which another program may
    // have pointed elsewhere since the open); the handle stays this open's.
    // None for a file that has none (in memory, test doubles).
    virtual NativeHandle nativeHandle() const { return kNoNativeHandle; }
    // When the file last changed, as its file system has it now; false
    // where it keeps no stamp this layer trusts (in memory, test doubles).
    virtual bool changeStamp(ChangeStamp& stamp) const {
        (void)stamp;
        return false;
    }
    // The size as the file system has it now, which a program that ignores
    // the locks may have changed since the open.
    virtual bool currentSize(uint64_t& size) {
        size = this->size();
        return true;
    }
};

// Opens a path through platform::openPath ("rb", or "r+b" when writable), as
// the library's own readability test does, so both see the same file.
// Null when the path cannot be opened (for writing, too, when writable).
std::unique_ptr<FileIo> openStdioFile(const std::string& path, bool writable);

// Tests replace how files are opened. Null restores openStdioFile.
using FileOpener = std::unique_ptr<FileIo> (*)(const std::string& path, bool writable);
void setFileOpenerForTesting(FileOpener opener);
std::unique_ptr<FileIo> openFile(const std::string& path, bool writable);

// Reads [offset, offset + length) in pieces of kReadPiece bytes (the last
// one shorter) through one buffer, giving each to `visit(bytes, at, size)`,
// `at` counted from `offset`; stops at a failed read or a visit that
// answers false. A small buffer stays in the cache and costs no page
// faults: a fresh megabyte costs more to map than most uses of its bytes.
constexpr uint64_t kReadPiece = 64 * 1024;

template <typename Visit>
bool readInPieces(FileIo& io, uint64_t offset, uint64_t length, Visit visit) {
    // Every byte is read into before it is visited: the buffer is not zeroed.
    const std::unique_ptr<uint8_t[]> piece(new uint8_t[size_t(std::min(length, kReadPiece))]);
    for (uint64_t done = 0; done < length;) {
        const uint64_t size = std::min(kReadPiece, length - done);
        if (!io.readAt(offset + done, piece.get(), size) || !visit(piece.get(), done, size))
            return false;
        done += size;
    }
    return true;
}

}  // namespace zel::mp4
