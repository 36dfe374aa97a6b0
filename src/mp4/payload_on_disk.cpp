#include "payload_on_disk.h"

#include <cstring>
#include <vector>

namespace zel::mp4 {

bool loadPayload(FileIo& io, Box& box) {
    if (!box.onDisk)
        return true;
    // The size was checked against `moov`, and `moov` against the file, at open.
    std::vector<uint8_t> bytes(size_t(box.onDisk->size));
    if (!io.readAt(box.onDisk->offset, bytes.data(), bytes.size()))
        return false;
    box.payload = std::move(bytes);
    box.onDisk.reset();
    return true;
}

bool loadChildPayloads(FileIo& io, Box& container) {
    for (Box& child : container.children) {
        if (!loadPayload(io, child))
            return false;
    }
    return true;
}

bool readPayload(FileIo& io, const Box& box, uint64_t from, uint64_t length, uint8_t* out) {
    const uint64_t size = box.payloadSize();
    if (box.isContainer || from > size || length > size - from)
        return false;
    if (box.onDisk)
        return io.readAt(box.onDisk->offset + from, out, length);
    if (length != 0)
        std::memcpy(out, box.payload.data() + from, size_t(length));
    return true;
}

}  // namespace zel::mp4
