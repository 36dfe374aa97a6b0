#include "mp4/boxes/file_io.h"

#include <cerrno>
#include <cstdio>

#include "mp4/boxes/file_lock.h"
#include "platform/path_open.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/types.h>
#include <unistd.h>
#endif

namespace zel::mp4 {

namespace {

bool seekTo(FILE* file, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool fileSizeOf(FILE* file, uint64_t& size) {
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0)
        return false;
    __int64 end = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0)
        return false;
    off_t end = ftello(file);
#endif
    if (end < 0)
        return false;
    size = static_cast<uint64_t>(end);
    return true;
}

class StdioFile final : public FileIo {
public:
    StdioFile(FILE* file, uint64_t size) : file_(file), size_(size) {}
    ~StdioFile() override { std::fclose(file_); }
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;

    bool readAt(uint64_t offset, void* buffer, uint64_t size) override {
        if (size == 0)
            return true;
        if (offset > size_ || size > size_ - offset || !seekTo(file_, offset))
            return false;
        return std::fread(buffer, 1, size, file_) == size;
    }

    bool writeAt(uint64_t offset, const void* buffer, uint64_t size) override {
        if (size == 0)
            return true;
        if (!seekTo(file_, offset))
            return false;
        // Push it to the system now, so that a full disk shows as this write
        // failing. Part of a failed write may have reached the file, so the
        // size is then read back from the file for the caller to cut.
        if (std::fwrite(buffer, 1, size, file_) != size || std::fflush(file_) != 0) {
            refreshSize();
            return false;
        }
        if (offset + size > size_)
            size_ = offset + size;
        return true;
    }

    bool truncate(uint64_t size) override {
        if (std::fflush(file_) != 0)
            return false;
#ifdef _WIN32
        if (_chsize_s(_fileno(file_), static_cast<__int64>(size)) != 0)
            return false;
#else
        if (ftruncate(fileno(file_), static_cast<off_t>(size)) != 0)
            return false;
#endif
        size_ = size;
        return true;
    }

    bool sync() override {
        if (std::fflush(file_) != 0)
            return false;
#ifdef _WIN32
        return _commit(_fileno(file_)) == 0;
#else
        return fsync(fileno(file_)) == 0;
#endif
    }

    bool syncData() override {
        if (std::fflush(file_) != 0)
            return false;
#ifdef _WIN32
        return _commit(_fileno(file_)) == 0;
#elif defined(__APPLE__)
        // No fdatasync here; fsync flushes the data too.
        return fsync(fileno(file_)) == 0;
#else
        return fdatasync(fileno(file_)) == 0;
#endif
    }

    uint64_t size() const override {
        return size_;
    }

    LockAttempt tryLock(LockRange range, LockKind kind) override {
        const LockAttempt attempt = tryLockStdioFile(file_, range, kind);
        // Another editor may have saved while this open waited.
        if (attempt == LockAttempt::held)
            refreshSize();
        return attempt;
    }
    void unlock(LockRange range) override {
        unlockStdioFile(file_, range);
    }
    bool identity(FileIdentity& identity) const override {
        return stdioFileIdentity(file_, identity);
    }
    bool changeStamp(ChangeStamp& stamp) const override {
        return stdioChangeStamp(file_, stamp);
    }
    NativeHandle nativeHandle() const override {
#ifdef _WIN32
        return NativeHandle(_get_osfhandle(_fileno(file_)));
#else
        return NativeHandle(fileno(file_));
#endif
    }
    bool currentSize(uint64_t& size) override {
        std::clearerr(file_);
        if (!fileSizeOf(file_, size_))
            return false;
        size = size_;
        return true;
    }

private:
    // Keeps errno as the failed write or sync left it, for the caller to
    // name the cause.
    void refreshSize() {
        const int error = errno;
        std::clearerr(file_);
        fileSizeOf(file_, size_);
        errno = error;
    }

    FILE* file_;
    uint64_t size_;
};

FileOpener gFileOpener = nullptr;

}  // namespace

std::unique_ptr<FileIo> openStdioFile(const std::string& path, bool writable) {
    FILE* file = platform::openPath(path.c_str(), writable ? "r+b" : "rb");
    if (!file)
        return nullptr;
    // Unbuffered: every read goes to the file as it stands now. A buffer
    // filled before another editor's save would hand back bytes the file no
    // longer holds (the reads here are explicit ranges, so a buffer saves
    // nothing).
    std::setvbuf(file, nullptr, _IONBF, 0);
    uint64_t size = 0;
    // openPath has refused what is not a regular file.
    if (!fileSizeOf(file, size)) {
        std::fclose(file);
        return nullptr;
    }
    return std::make_unique<StdioFile>(file, size);
}

void setFileOpenerForTesting(FileOpener opener) {
    gFileOpener = opener;
}

std::unique_ptr<FileIo> openFile(const std::string& path, bool writable) {
    return gFileOpener ? gFileOpener(path, writable) : openStdioFile(path, writable);
}

}  // namespace zel::mp4
