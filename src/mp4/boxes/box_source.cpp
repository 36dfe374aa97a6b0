/*
 * Serves bounds-checked reads from a byte range in memory or in a file. The file reader answers
 * short reads from a window it keeps and reads long ones directly into the caller's buffer. With a
 * sink set, passed_ marks how far the sink has got, so skips and rereads still give it each byte
 * once, in order.
 */
#include "mp4/boxes/box_source.h"

#include <algorithm>
#include <cstring>

namespace zel::mp4 {

bool MemoryBoxSource::read(uint64_t offset, void* out, uint64_t length) {
    if (!contains(offset, length))
        return false;
    if (length != 0)
        std::memcpy(out, bytes_ + offset, size_t(length));
    return true;
}

// Reads the bytes a forward jump skips, in pieces, just to feed the sink.
bool FileBoxSource::passUpTo(uint64_t end) {
    if (sink_ == nullptr || end <= passed_)
        return true;
    const uint64_t pieceSize = std::min(kWindowBytes, end - passed_);
    const std::unique_ptr<uint8_t[]> piece(new uint8_t[size_t(pieceSize)]);
    while (passed_ < end) {
        const uint64_t length = std::min(pieceSize, end - passed_);
        if (!io_.readAt(begin_ + passed_, piece.get(), length))
            return false;
        sink_->take(piece.get(), length);
        passed_ += length;
    }
    return true;
}

bool FileBoxSource::readFromFile(uint64_t offset, uint8_t* out, uint64_t length) {
    if (!passUpTo(offset) || !io_.readAt(begin_ + offset, out, length))
        return false;
    // Only the part past passed_ is new: with passed_ 100, a read of 100 bytes at 60 hands over
    // the last 60.
    if (sink_ != nullptr && offset + length > passed_) {
        sink_->take(out + (passed_ - offset), offset + length - passed_);
        passed_ = offset + length;
    }
    return true;
}

bool FileBoxSource::read(uint64_t offset, void* out, uint64_t length) {
    if (!contains(offset, length))
        return false;
    if (length == 0)
        return true;
    auto* bytes = static_cast<uint8_t*>(out);
    const uint64_t windowEnd = windowOffset_ + windowSize_;
    if (length >= kWindowBytes) {
        // The part the window holds already is not read again.
        uint64_t held = 0;
        if (offset >= windowOffset_ && offset < windowEnd) {
            // Cannot exceed length, as the window holds at most kWindowBytes.
            held = windowEnd - offset;
            std::memcpy(bytes, window_.get() + (offset - windowOffset_), size_t(held));
        }
        return held == length || readFromFile(offset + held, bytes + held, length - held);
    }
    if (offset < windowOffset_ || offset + length > windowEnd) {
        if (!window_)
            window_.reset(new uint8_t[size_t(std::min(kWindowBytes, size()))]);
        windowSize_ = std::min(kWindowBytes, size() - offset);
        windowOffset_ = offset;
        if (!readFromFile(offset, window_.get(), windowSize_)) {
            // The buffer may be partly overwritten, so an empty window forces the next short read
            // to reload.
            windowSize_ = 0;
            return false;
        }
    }
    std::memcpy(out, window_.get() + (offset - windowOffset_), size_t(length));
    return true;
}

}  // namespace zel::mp4
