/*
 * Hops from one box header to the next by box size, reading at most 16 bytes at each, so media is
 * never loaded; on false, `boxes` may hold a partial list.
 */
#include "top_level.h"

#include "box_header.h"

namespace zel::mp4 {

bool scanTopLevel(FileIo& io, bool writable, std::vector<TopLevelBox>& boxes) {
    boxes.clear();
    const uint64_t fileSize = io.size();
    uint64_t pos = 0;
    while (pos < fileSize) {
        const uint64_t remaining = fileSize - pos;
        uint8_t bytes[16];
        const uint64_t headerBytes = remaining < 16 ? remaining : 16;
        if (!io.readAt(pos, bytes, headerBytes))
            return false;
        BoxHeader header;
        // Size 1 announces a 64-bit size and thus a 16-byte header: with 12 bytes left, size 1 is
        // cut off, size 12 is not.
        if (remaining < 8 || (readU32(bytes) == 1 && remaining < 16)) {
            // A header cut off by the end of the file: a truncated file.
            return !writable;
        }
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
            // Clamping lands `pos` exactly on the file size, ending the loop: at 900 of 1000
            // bytes, size 500 becomes 100.
            box.size = remaining;
        }
        boxes.push_back(box);
        pos += box.size;
    }
    return true;
}

}  // namespace zel::mp4
