#include "input_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host_system.h"

namespace zel::tool {
namespace {

constexpr size_t kReadChunk = 64 * 1024;

// Standard input can be read once: a second "-" would find it empty.
std::atomic<bool> gStandardInputTaken{false};

std::string reasonFor(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "no such file";
        case EACCES:
        case EPERM:
            return "permission denied";
        case EISDIR:
            return "is a directory";
        case ENXIO:  // what the library's open gives a FIFO, device or socket
            return "not a regular file";
        default:
            return std::strerror(error);
    }
}

std::string sizeText(uint64_t bytes) {
    constexpr uint64_t kMiB = 1 << 20;
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB" : std::to_string(bytes) + " bytes";
}

// At most limit + 1 bytes, so that more than limit shows without holding it.
// The buffer grows by doubling up to that and no further; sizeHint (the
// file's size, when known) sizes it at once.
std::optional<std::string> readBounded(std::FILE* file, uint64_t limit, uint64_t sizeHint,
                                       std::string* reason) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(std::min(limit, sizeHint) + 1));
    while (bytes.size() <= limit) {
        const size_t before = bytes.size();
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kReadChunk, limit + 1 - before));
        if (bytes.capacity() < before + wanted) {
            bytes.reserve(static_cast<size_t>(std::min<uint64_t>(limit + 1, 2 * bytes.capacity() + wanted)));
        }
        bytes.resize(before + wanted);
        const size_t got = std::fread(&bytes[before], 1, wanted, file);
        bytes.resize(before + got);
        if (got < wanted) {
            if (std::ferror(file)) {
                *reason = reasonFor(errno != 0 ? errno : EIO);
                return std::nullopt;
            }
            break;
        }
    }
    if (bytes.size() > limit) {
        *reason = "larger than " + sizeText(limit);
        return std::nullopt;
    }
    return bytes;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

// Without waiting on a FIFO, and only a regular file.
OpenFile openInput(const std::string& path, std::string* reason) {
    errno = 0;
    OpenFile file(openRegularFile(path));
    if (!file) {
        *reason = reasonFor(errno != 0 ? errno : ENOENT);
    }
    return file;
}

}  // namespace

std::optional<std::string> readInputFile(const std::string& path, uint64_t limit, std::string* reason) {
    if (isStandardStream(path)) {
        if (gStandardInputTaken.exchange(true)) {
            *reason = "standard input is read once only ('-' is given twice)";
            return std::nullopt;
        }
        return readBounded(stdin, limit, 0, reason);
    }
    const OpenFile file = openInput(path, reason);
    if (!file) {
        return std::nullopt;
    }
    struct stat info {};
    const uint64_t size = statPath(path, info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    if (size > limit) {
        *reason = "larger than " + sizeText(limit);
        return std::nullopt;
    }
    return readBounded(file.get(), limit, size, reason);
}

}  // namespace zel::tool
