// Shared pieces of the container tests: files on disk built from a FileSpec,
// handles closed at scope exit, and a metadata edit that needs no tag code.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "mp4/box.h"
#include "mp4/container.h"
#include "mp4/mp4_file.h"
#include "mp4/save.h"
#include "support/mp4_builder.h"
#include "support/peers.h"

namespace zel::test {

class Handle {
public:
    explicit Handle(MP4FileHandle handle) : handle_(handle) {}
    ~Handle() { MP4Close(handle_, 0); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    explicit operator bool() const { return handle_ != MP4_INVALID_FILE_HANDLE; }
    MP4FileHandle get() const { return handle_; }
    mp4::Mp4File& file() const { return *mp4::fileFromHandle(handle_); }
    // Closes through the layer's reporting close; the handle is released either way.
    bool close() {
        MP4FileHandle handle = handle_;
        handle_ = MP4_INVALID_FILE_HANDLE;
        return mp4::closeFile(mp4::fileFromHandle(handle));
    }

private:
    MP4FileHandle handle_;
};

inline std::string writeBuilt(const TempDir& dir, const std::string& name, const Bytes& bytes) {
    std::string path = dir.file(name);
    writeFile(path, bytes);
    return path;
}

inline Bytes boxBytes(const mp4::Box& box) {
    Bytes out;
    box.appendTo(out);
    return out;
}

// Grows moov/udta by a `free` child of `size` bytes, which every reader
// ignores, and marks the handle modified. Returns the new moov bytes.
inline Bytes padUdta(mp4::Mp4File& file, uint32_t size, uint8_t fill = 0) {
    mp4::Box& udta = file.moov.childOrAppend(mp4::fourCc("udta"), true);
    udta.children.push_back(mp4::Box::leaf(mp4::fourCc("free"), Bytes(size - 8, fill)));
    file.modified = true;
    return boxBytes(file.moov);
}

// ffprobe -v error on the file: true when it exits 0 and prints nothing.
inline bool ffprobeAccepts(const std::string& path) {
    return ffprobeErrors(path).empty();
}

}  // namespace zel::test
