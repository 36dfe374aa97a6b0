/*
 * Checks bounds before each copy, so a range outside the source fails with nothing written; file
 * reads below the window's size reuse bytes an earlier read fetched.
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

bool FileBoxSource::read(uint64_t offset, void* out, uint64_t length) {
    if (!contains(offset, length))
        return false;
    if (length == 0)
        return true;
    if (length >= kWindowBytes)
        return io_.readAt(begin_ + offset, out, length);
    if (offset < windowOffset_ || offset + length > windowOffset_ + window_.size()) {
        // Starts at the request and stops at the range's end: size 100, offset 90 gives 10 bytes.
        window_.resize(size_t(std::min(kWindowBytes, size() - offset)));
        windowOffset_ = offset;
        if (!io_.readAt(begin_ + offset, window_.data(), window_.size())) {
            // Left empty, so the next read refills it.
            window_.clear();
            return false;
        }
    }
    std::memcpy(out, window_.data() + (offset - windowOffset_), size_t(length));
    return true;
}

}  // namespace zel::mp4
