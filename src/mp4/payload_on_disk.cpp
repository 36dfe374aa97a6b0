/*
 * Fetches payload bytes that are still in the file, either for good into a container's children or
 * as a range copied to the caller. Both paths compare the `moov` header on disk with the one
 * recorded at open before they read, and skip that check when the bytes are already in memory.
 */
#include "mp4/payload_on_disk.h"

#include <cstring>
#include <vector>

#include "mp4/boxes/box_header.h"

namespace zel::mp4 {

namespace {

bool moovStillInPlace(const Mp4File& file) {
    if (!file.io || file.moovIndex >= file.topLevel.size())
        return false;
    const TopLevelBox& moov = file.topLevel[file.moovIndex];
    uint8_t bytes[16] = {};
    BoxHeader header;
    return file.io->readAt(moov.offset, bytes, moov.headerSize) &&
           decodeBoxHeader(bytes, moov.size, header) && header.type == fourCc("moov") &&
           header.size == moov.size && header.headerSize == moov.headerSize;
}

bool loadPayload(FileIo& io, Box& box) {
    if (!box.onDisk)
        return true;
    // The size was checked against `moov`, and `moov` against the file, at open.
    PayloadBytes bytes(size_t(box.onDisk->size));
    // Read into a separate buffer first, so a failed read leaves the box marked as on disk with
    // its payload unchanged.
    if (!io.readAt(box.onDisk->offset, bytes.data(), bytes.size()))
        return false;
    box.payload = std::move(bytes);
    box.onDisk.reset();
    return true;
}

}  // namespace

bool loadChildPayloads(const Mp4File& file, Box& container) {
    bool anyOnDisk = false;
    for (const Box& child : container.children) anyOnDisk = anyOnDisk || child.onDisk != nullptr;
    if (!anyOnDisk)
        return true;
    // Checked once for the whole container, not again for each child.
    if (!moovStillInPlace(file))
        return false;
    for (Box& child : container.children) {
        if (!loadPayload(*file.io, child))
            return false;
    }
    return true;
}

bool readPayload(const Mp4File& file, const Box& box, uint64_t from, uint64_t length, uint8_t* out) {
    const uint64_t size = box.payloadSize();
    // Subtracting avoids the overflow that from + length could have: with size 10 and from 8, a
    // length of 3 exceeds the 2 bytes left.
    if (box.isContainer || from > size || length > size - from)
        return false;
    if (box.onDisk)
        return moovStillInPlace(file) && file.io->readAt(box.onDisk->offset + from, out, length);
    // An empty payload may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (length != 0)
        std::memcpy(out, box.payload.data() + from, size_t(length));
    return true;
}

}  // namespace zel::mp4
