#include "mp4/boxes/top_level.h"

#include "mp4/boxes/box_header.h"

namespace zel::mp4 {

namespace {

// Headers are read through one window of the file, so that a file of many
// small boxes costs few reads.
class HeaderWindow {
public:
    explicit HeaderWindow(FileIo& io) : io_(io) {}

    // The up to 16 bytes at `pos` (fewer at the end of the file); null on a read error.
    const uint8_t* at(uint64_t pos, uint64_t wanted) {
        if (pos < start_ || pos + wanted > start_ + bytes_.size()) {
            const uint64_t remaining = io_.size() - pos;
            bytes_.resize(size_t(remaining < kWindowSize ? remaining : kWindowSize));
            start_ = pos;
            if (!io_.readAt(pos, bytes_.data(), bytes_.size()))
                return nullptr;
        }
        return bytes_.data() + (pos - start_);
    }

private:
    // About one stdio buffer: a file of large boxes reads no more than before.
    static constexpr uint64_t kWindowSize = 4096;
    FileIo& io_;
    uint64_t start_ = 0;
    std::vector<uint8_t> bytes_;
};

}  // namespace

bool scanTopLevel(FileIo& io, bool writable, std::vector<TopLevelBox>& boxes) {
    boxes.clear();
    const uint64_t fileSize = io.size();
    HeaderWindow window(io);
    uint64_t pos = 0;
    while (pos < fileSize) {
        const uint64_t remaining = fileSize - pos;
        const uint8_t* bytes = window.at(pos, remaining < 16 ? remaining : 16);
        if (!bytes)
            return false;
        if (remaining < 8 || (readU32(bytes) == 1 && remaining < 16)) {
            // A header cut off by the end of the file: a truncated file.
            return !writable;
        }
        BoxHeader header;
        if (!decodeBoxHeader(bytes, remaining, header))
            return false;
        if (boxes.size() == kMaxTopLevelBoxes)
            return false;
        TopLevelBox box;
        box.type = header.type;
        box.offset = pos;
        box.headerSize = header.headerSize;
        box.sizeToEnd = header.sizeToEnd;
        box.size = header.size;
        if (header.size > remaining) {
            if (writable && !isFreeSpaceType(header.type))
                return false;
            box.runsPastEnd = true;
            box.size = remaining;
        }
        boxes.push_back(box);
        pos += box.size;
    }
    return true;
}

}  // namespace zel::mp4
