// An in-memory disk for the fuzz targets: the container layer opens every
// path as a FileIo over one shared byte buffer, so an input never touches
// the file system and a run costs no I/O.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mp4/boxes/file_io.h"

namespace zel {

struct MemoryDisk {
    std::vector<uint8_t> bytes;
    // A read-only open that writes, truncates or syncs is a fault.
    bool writableOpensAllowed = true;
    // A save writes at most a new `moov`, its chapter samples and a few
    // headers, near the end of the file; anything beyond this is a fault.
    uint64_t writeSlack = 64ull << 20;
    // Writes and truncates so far.
    uint64_t writeCalls = 0;
    // Writes, truncates and syncs so far, counted from 1.
    uint64_t steps = 0;
    // When non-zero: that step fails and changes nothing, as a full disk or
    // a failing medium would refuse it; later ones succeed again.
    uint64_t failingStep = 0;
    // When non-zero: the bytes as they stand right after that step, as a
    // crash at that moment would leave them.
    uint64_t crashAfterStep = 0;
    std::vector<uint8_t> bytesAtCrash;
    bool crashed = false;
    // The size at the last sync, or at the reset.
    uint64_t syncedSize = 0;

    void reset(const uint8_t* data, size_t size) {
        bytes.assign(data, data + size);
        syncedSize = size;
        writeCalls = steps = failingStep = crashAfterStep = 0;
        bytesAtCrash.clear();
        crashed = false;
    }
    // Counts a step; false when it is the one that fails.
    bool beginStep() { return ++steps != failingStep; }
    void endStep() {
        if (steps == crashAfterStep) {
            bytesAtCrash = bytes;
            crashed = true;
        }
    }
};

inline MemoryDisk& memoryDisk() {
    static MemoryDisk disk;
    return disk;
}

[[noreturn]] inline void fuzzFault(const char* what) {
    std::fprintf(stderr, "fuzz fault: %s\n", what);
    std::abort();
}

class MemoryFileIo : public mp4::FileIo {
public:
    MemoryFileIo(MemoryDisk& disk, bool writable) : disk_(disk), writable_(writable) {}

    bool readAt(uint64_t offset, void* buffer, uint64_t size) override {
        const uint64_t have = disk_.bytes.size();
        if (offset > have || size > have - offset) {
            return false;
        }
        if (size != 0) {
            std::memcpy(buffer, disk_.bytes.data() + offset, size);
        }
        return true;
    }

    bool writeAt(uint64_t offset, const void* buffer, uint64_t size) override {
        requireWritable("writeAt");
        const uint64_t limit = disk_.bytes.size() + disk_.writeSlack;
        if (offset > limit || size > limit - offset) {
            fuzzFault("write far past the end of the file");
        }
        if (!disk_.beginStep()) {
            return false;
        }
        ++disk_.writeCalls;
        if (offset + size > disk_.bytes.size()) {
            disk_.bytes.resize(offset + size);
        }
        if (size != 0) {
            std::memcpy(disk_.bytes.data() + offset, buffer, size);
        }
        disk_.endStep();
        return true;
    }

    bool truncate(uint64_t size) override {
        requireWritable("truncate");
        if (size > disk_.bytes.size() + disk_.writeSlack) {
            fuzzFault("truncate far past the end of the file");
        }
        if (!disk_.beginStep()) {
            return false;
        }
        ++disk_.writeCalls;
        disk_.bytes.resize(size);
        disk_.endStep();
        return true;
    }

    bool sync() override {
        requireWritable("sync");
        if (!disk_.beginStep()) {
            return false;
        }
        disk_.syncedSize = disk_.bytes.size();
        disk_.endStep();
        return true;
    }

    // A step like a sync; flushing the data alone does not make a new size
    // durable, so it may only follow a sync at the same size.
    bool syncData() override {
        if (disk_.bytes.size() != disk_.syncedSize) {
            fuzzFault("data-only sync after the size changed");
        }
        return sync();
    }

    uint64_t size() const override { return disk_.bytes.size(); }

private:
    void requireWritable(const char* call) const {
        if (!writable_) {
            std::fprintf(stderr, "fuzz fault: %s on a read-only open\n", call);
            std::abort();
        }
    }

    MemoryDisk& disk_;
    bool writable_;
};

inline std::unique_ptr<mp4::FileIo> openOnMemoryDisk(const std::string&, bool writable) {
    MemoryDisk& disk = memoryDisk();
    if (writable && !disk.writableOpensAllowed) {
        return nullptr;
    }
    return std::make_unique<MemoryFileIo>(disk, writable);
}

// Installs the memory disk and returns the path to hand to MP4Read and
// MP4Modify. Every open goes to the memory disk, so the path names no real
// file: nothing is left behind, and without the disk the open simply fails.
inline const char* installMemoryDisk() {
    static bool installed = false;
    if (!installed) {
        mp4::setFileOpenerForTesting(&openOnMemoryDisk);
        installed = true;
    }
    return "/nonexistent/zelmp4-memory-disk.mp4";
}

}  // namespace zel
