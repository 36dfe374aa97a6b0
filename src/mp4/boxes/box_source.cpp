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

bool FileBoxSource::passUpTo(uint64_t end) {
    if (sink_ == nullptr || end <= passed_)
        return true;
    std::vector<uint8_t> piece(size_t(std::min(kWindowBytes, end - passed_)));
    while (passed_ < end) {
        const uint64_t length = std::min<uint64_t>(piece.size(), end - passed_);
        if (!io_.readAt(begin_ + passed_, piece.data(), length))
            return false;
        sink_->take(piece.data(), length);
        passed_ += length;
    }
    return true;
}

bool FileBoxSource::readFromFile(uint64_t offset, uint8_t* out, uint64_t length) {
    if (!passUpTo(offset) || !io_.readAt(begin_ + offset, out, length))
        return false;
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
    const uint64_t windowEnd = windowOffset_ + window_.size();
    if (length >= kWindowBytes) {
        // The part the window holds already is not read again.
        uint64_t held = 0;
        if (offset >= windowOffset_ && offset < windowEnd) {
            held = windowEnd - offset;
            std::memcpy(bytes, window_.data() + (offset - windowOffset_), size_t(held));
        }
        return held == length || readFromFile(offset + held, bytes + held, length - held);
    }
    if (offset < windowOffset_ || offset + length > windowEnd) {
        window_.resize(size_t(std::min(kWindowBytes, size() - offset)));
        windowOffset_ = offset;
        if (!readFromFile(offset, window_.data(), window_.size())) {
            window_.clear();
            return false;
        }
    }
    std::memcpy(out, window_.data() + (offset - windowOffset_), size_t(length));
    return true;
}

}  // namespace zel::mp4
