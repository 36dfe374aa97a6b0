// The ordered floor of a save: the writes, flushes and cuts one edit made to
// its file, read from an strace log of that edit, and replayed on a fresh
// copy of the same input with no other work. What is left between the edit
// and its replay is the library's own work: parsing, planning, copying,
// checking.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace zel::bench {

// One file-changing call, in the order the edit made it.
struct FileOp {
    enum Kind { kWrite, kFsync, kFdatasync, kTruncate } kind = kWrite;
    uint64_t offset = 0;  // kWrite: where; kTruncate: the new length
    uint64_t size = 0;    // kWrite: how many bytes
};

struct OpCounts {
    uint64_t writes = 0, flushes = 0, bytes = 0;
};

inline OpCounts countOps(const std::vector<FileOp>& ops) {
    OpCounts counts;
    for (const FileOp& op : ops) {
        if (op.kind == FileOp::kWrite) {
            ++counts.writes;
            counts.bytes += op.size;
        } else if (op.kind != FileOp::kTruncate) {
            ++counts.flushes;
        }
    }
    return counts;
}

// The strace options whose log parseTrace reads: every call on a descriptor
// named by its path (-y), no data (-s0), child threads followed (-f).
inline std::vector<std::string> traceCommand(const std::string& log) {
    return {"strace", "-f",  "-y",
            "-qq",    "-s0", "-o",
            log,      "-e",  "trace=lseek,write,pwrite64,fsync,fdatasync,ftruncate"};
}

// The calls on `path` in an strace log: write after lseek (SEEK_SET, the
// only kind the container layer makes), pwrite64, fsync, fdatasync and
// ftruncate; calls that failed are left out, as they changed nothing.
inline std::vector<FileOp> parseTrace(const std::string& log, const std::string& path) {
    std::vector<FileOp> ops;
    std::ifstream in(log);
    std::string line;
    const std::string fd = "<" + path + ">";
    uint64_t position = 0;
    while (std::getline(in, line)) {
        const size_t named = line.find(fd);
        const size_t open = line.find('(');
        const size_t result = line.rfind(") = ");
        if (named == std::string::npos || open == std::string::npos || result == std::string::npos)
            continue;
        const size_t callStart = line.find_last_of(' ', open) + 1;
        const std::string call = line.substr(callStart, open - callStart);
        long long value = -1;
        if (std::sscanf(line.c_str() + result + 4, "%lld", &value) != 1 || value < 0)
            continue;
        const std::string args = line.substr(named + fd.size(), result - named - fd.size());
        unsigned long long a = 0, b = 0;
        if (call == "lseek" && std::sscanf(args.c_str(), ", %llu, SEEK_SET", &a) == 1) {
            position = a;
        } else if (call == "write") {
            ops.push_back({FileOp::kWrite, position, uint64_t(value)});
            position += uint64_t(value);
        } else if (call == "pwrite64") {
            const size_t last = args.rfind(',');
            if (last != std::string::npos && std::sscanf(args.c_str() + last, ", %llu", &b) == 1)
                ops.push_back({FileOp::kWrite, b, uint64_t(value)});
        } else if (call == "fsync") {
            ops.push_back({FileOp::kFsync, 0, 0});
        } else if (call == "fdatasync") {
            ops.push_back({FileOp::kFdatasync, 0, 0});
        } else if (call == "ftruncate" && std::sscanf(args.c_str(), ", %llu", &a) == 1) {
            ops.push_back({FileOp::kTruncate, a, 0});
        }
    }
    return ops;
}

inline bool saveOps(const std::vector<FileOp>& ops, const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr)
        return false;
    for (const FileOp& op : ops)
        std::fprintf(out, "%d %" PRIu64 " %" PRIu64 "\n", int(op.kind), op.offset, op.size);
    return std::fclose(out) == 0;
}

inline std::vector<FileOp> loadOps(const std::string& path) {
    std::vector<FileOp> ops;
    FILE* in = std::fopen(path.c_str(), "r");
    if (in == nullptr)
        return ops;
    int kind = 0;
    uint64_t offset = 0, size = 0;
    while (std::fscanf(in, "%d %" SCNu64 " %" SCNu64, &kind, &offset, &size) == 3)
        ops.push_back({FileOp::Kind(kind), offset, size});
    std::fclose(in);
    return ops;
}

// Makes the calls on the file at `path` with plain C calls; `data` holds at
// least the largest write's bytes (what they are does not matter here).
inline bool replayOps(const std::string& path, const std::vector<FileOp>& ops, const uint8_t* data) {
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0)
        return false;
    bool ok = true;
    for (const FileOp& op : ops) {
        switch (op.kind) {
            case FileOp::kWrite:
                ok = pwrite(fd, data, op.size, off_t(op.offset)) == ssize_t(op.size);
                break;
            case FileOp::kFsync:
                ok = fsync(fd) == 0;
                break;
            case FileOp::kFdatasync:
                ok = fdatasync(fd) == 0;
                break;
            case FileOp::kTruncate:
                ok = ftruncate(fd, off_t(op.offset)) == 0;
                break;
        }
        if (!ok)
            break;
    }
    return close(fd) == 0 && ok;
}

}  // namespace zel::bench
