// The bytes a box tree is parsed from, read by offset: a buffer in memory,
// or a range of a file read through a window, so that parsing a `moov` does
// not need the whole of it in memory at once.
#pragma once

#include <cstdint>
#include <memory>

#include "mp4/boxes/file_io.h"

namespace zel::mp4 {

// Takes every byte of a source once, in order (a digest of what was parsed).
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void take(const uint8_t* bytes, uint64_t size) = 0;
};

class BoxSource {
public:
    virtual ~BoxSource() = default;
    // Copies the `length` bytes at `offset`; false when they do not all lie
    // inside the source or cannot be read.
    virtual bool read(uint64_t offset, void* out, uint64_t length) = 0;
    uint64_t size() const { return size_; }

protected:
    explicit BoxSource(uint64_t size) : size_(size) {}
    bool contains(uint64_t offset, uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }

private:
    uint64_t size_;
};

class MemoryBoxSource final : public BoxSource {
public:
    MemoryBoxSource(const uint8_t* bytes, uint64_t size) : BoxSource(size), bytes_(bytes) {}
    bool read(uint64_t offset, void* out, uint64_t length) override;

private:
    const uint8_t* bytes_;
};

// `size` bytes of a file from `begin`. Small reads (box headers, small
// payloads) come from one window that a single read fills with what follows;
// a read the window cannot hold goes straight into the caller's buffer, its
// start taken from the window when the window holds it, so every byte is
// copied once. Nothing is read past the range.
// With a sink, every byte of the range passes through it once, in order, as
// it is read: a read beyond what has passed first reads the bytes between
// (a parse that looks ahead over a body), and passRest() the bytes no read
// asked for.
class FileBoxSource final : public BoxSource {
public:
    FileBoxSource(FileIo& io, uint64_t begin, uint64_t size, ByteSink* sink = nullptr)
        : BoxSource(size), io_(io), begin_(begin), sink_(sink) {}
    bool read(uint64_t offset, void* out, uint64_t length) override;
    uint64_t fileOffset(uint64_t offset) const { return begin_ + offset; }
    bool passRest() { return passUpTo(size()); }

private:
    static constexpr uint64_t kWindowBytes = 64 * 1024;
    // Reads [offset, offset + length) of the range from the file into `out`,
    // passing what the sink has not had.
    bool readFromFile(uint64_t offset, uint8_t* out, uint64_t length);
    bool passUpTo(uint64_t end);

    FileIo& io_;
    uint64_t begin_;
    ByteSink* sink_;
    uint64_t passed_ = 0;  // the sink has had [0, passed_)
    // Filled by a read before any byte of it is used: not zeroed.
    std::unique_ptr<uint8_t[]> window_;
    uint64_t windowSize_ = 0;
    uint64_t windowOffset_ = 0;
};

}  // namespace zel::mp4
