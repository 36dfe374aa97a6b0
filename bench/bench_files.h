// Files as the benchmarks need them: read whole, a fresh synced copy of an
// input, and the floor every edit is measured against (one write of the same
// bytes and one fsync).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zel::bench {

inline std::vector<uint8_t> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `size` bytes into a new file at `path` and syncs it: 0 on success.
inline int writeFloor(const std::string& path, uint64_t size) {
    std::vector<uint8_t> buffer(size, 0x5A);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return 1;
    uint64_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, buffer.data() + done, size - done);
        if (n <= 0) {
            close(fd);
            return 1;
        }
        done += uint64_t(n);
    }
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced ? 0 : 1;
}

// A fresh copy of the input, flushed, so that no method pays for flushing it.
inline bool copyFlushed(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = in >= 0 && out >= 0;
    while (ok) {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0)
            break;
        ok = n > 0;
    }
    ok = ok && fsync(out) == 0;
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);
    return ok;
}

}  // namespace zel::bench
