// Finding dead space that still holds old bytes.
#include "mp4/save/stale_space.h"

#include <algorithm>
#include <cstring>

#include "mp4/boxes/top_level.h"

namespace zel::mp4 {

namespace {

// Words at a time: the padding of a file is mostly megabytes of zeros.
bool allZeros(const uint8_t* bytes, uint64_t size) {
    uint64_t at = 0;
    // OR-ing the four words gives zero only when all 32 bytes are zero. With 70 bytes this loop
    // checks 0 to 63 and the next one 64 to 69.
    for (; at + 32 <= size; at += 32) {
        uint64_t words[4];
        // Copied, not cast, because `bytes + at` need not be aligned for a uint64_t.
        std::memcpy(words, bytes + at, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) != 0)
            return false;
    }
    for (; at < size; ++at) {
        if (bytes[at] != 0)
            return false;
    }
    return true;
}

bool holdsOnlyZeros(FileIo& io, const ByteRange& range) {
    return readInPieces(io, range.begin, range.end - range.begin,
                        [](const uint8_t* bytes, uint64_t, uint64_t size) { return allZeros(bytes, size); });
}

// Appends the parts of [begin, end) that no range of `sorted` (sorted and
// merged) covers.
void appendUncovered(uint64_t begin, uint64_t end, const std::vector<ByteRange>& sorted,
                     std::vector<ByteRange>& out) {
    // Finds the first range that ends after `begin`. The binary search is valid because sorted,
    // merged ranges have ascending ends too.
    auto covering = std::lower_bound(sorted.begin(), sorted.end(), begin,
                                     [](const ByteRange& range, uint64_t at) { return range.end <= at; });
    for (; covering != sorted.end() && covering->begin < end; ++covering) {
        if (covering->begin > begin)
            out.push_back({begin, covering->begin});
        // For [10, 50) against [5, 15) and [20, 30), `begin` moves to 15, [15, 20) is added,
        // `begin` moves to 30, and [30, 50) is added after the loop.
        begin = std::max(begin, covering->end);
    }
    if (begin < end)
        out.push_back({begin, end});
}

}  // namespace

std::vector<ByteRange> deadChapterSamples(const Mp4File& file, const SaveLayout& layout, uint64_t keptEnd) {
    std::vector<ByteRange> ranges;
    for (const TopLevelBox& box : file.topLevel) {
        if (box.type != fourCc("mdat"))
            continue;
        const uint64_t payloadBegin = box.offset + box.headerSize;
        const uint64_t payloadEnd = std::min(box.offset + box.size, keptEnd);
        for (const ByteRange& chunk : file.removedChapterChunks) {
            const uint64_t begin = std::max(chunk.begin, payloadBegin);
            const uint64_t end = std::min(chunk.end, payloadEnd);
            // Empty when the chunk lies outside this box or past `keptEnd`; a chunk that spans two
            // `mdat` boxes yields a part from each. Bytes that kept chunks also use are cut out.
            if (begin < end)
                appendUncovered(begin, end, layout.keptChunks, ranges);
        }
    }
    return ranges;
}

std::vector<ByteRange> deadFreeSpace(const Mp4File& file, const SaveLayout& layout, uint64_t keptEnd,
                                     uint64_t regionBegin, uint64_t regionEnd) {
    std::vector<ByteRange> ranges;
    for (size_t i = 0; i < file.topLevel.size(); ++i) {
        const TopLevelBox& box = file.topLevel[i];
        if (!layout.deadNow[i] || !isFreeSpaceType(box.type))
            continue;
        // A box starting inside the region gives up its header too; elsewhere the header stays, as
        // readers need it to step over the box. At offset 1000 with size 100 and an 8-byte header,
        // that is [1000, 1100) or [1008, 1100).
        const bool covered = box.offset >= regionBegin && box.offset < regionEnd;
        const uint64_t begin = covered ? box.offset : box.offset + box.headerSize;
        const uint64_t end = std::min(box.offset + box.size, keptEnd);
        if (begin < end)
            ranges.push_back({begin, end});
    }
    return ranges;
}

// Reads the ranges from the file and drops those already zero, keeping the others whole and in
// order.
void keepStaleRanges(FileIo& io, std::vector<ByteRange>& ranges) {
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(),
                                [&](const ByteRange& range) { return holdsOnlyZeros(io, range); }),
                 ranges.end());
}

}  // namespace zel::mp4
