// The POSIX side of host_system.h: the calls themselves, paths as bytes.
#include "host_system.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace zel::tool {

// The range ends before argv[argc], the null pointer, from which no string could be built.
std::vector<std::string> hostArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void prepareStandardStreams() {}

std::filesystem::path streamPath(const std::string& path, bool /*forWriting*/) {
    return std::filesystem::path(path);
}

int statPath(const std::string& path, struct stat& info) {
    return stat(path.c_str(), &info);
}

// stat follows symbolic links, so a link and the file it leads to give the same key.
std::optional<FileKey> fileKeyOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileKey{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

int openPath(const std::string& path, int flags) {
    return open(path.c_str(), flags);
}

// The checks run on the open descriptor, so they judge the very file that will be read, even when
// path is renamed or replaced meanwhile.
std::FILE* openRegularFile(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer, maybe for ever.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat info {};
    int error = 0;
    if (fstat(descriptor, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        // A folder can be opened with O_RDONLY, so it gets this far and is refused here.
        error = S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
    } else if (const int status = fcntl(descriptor, F_GETFL);
               status < 0 || fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != 0) {
        error = errno;
    }
    std::FILE* file = error == 0 ? fdopen(descriptor, "rb") : nullptr;
    if (file == nullptr) {
        // When error is still 0 it was fdopen that failed, and errno holds its reason; the value
        // is kept aside because close may change errno.
        error = error != 0 ? error : errno;
        close(descriptor);
        errno = error;
    }
    return file;
}

int makeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0777);
}

std::FILE* createNewFile(const std::string& path) {
    // O_EXCL: a symbolic link at path is not followed, even to nothing.
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0) {
        return nullptr;
    }
    // On success the stream owns the descriptor and fclose closes it; only after a failure is it
    // closed here.
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(descriptor);
        errno = error;
    }
    return file;
}

// Works within one file system: across two it fails with EXDEV, and no copy is made instead.
int renamePath(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str());
}

int removePath(const std::string& path) {
    return unlink(path.c_str());
}

}  // namespace zel::tool
