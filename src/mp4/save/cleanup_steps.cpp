// Steps that clear old metadata once the new one is durable.
#include "mp4/save/cleanup_steps.h"

#include <algorithm>
#include <vector>

#include "mp4/boxes/top_level.h"
#include "mp4/save/plan_steps.h"
#include "mp4/save/stale_space.h"

namespace zel::mp4 {

namespace {

// Takes [begin, end) out of every range in `ranges`.
void subtract(std::vector<ByteRange>& ranges, uint64_t begin, uint64_t end) {
    std::vector<ByteRange> out;
    for (const ByteRange& r : ranges) {
        if (end <= r.begin || begin >= r.end) {
            out.push_back(r);
            continue;
        }
        if (r.begin < begin)
            out.push_back({r.begin, begin});
        if (end < r.end)
            out.push_back({end, r.end});
    }
    ranges = std::move(out);
}

// Takes the block and the `free` header after it out of `ranges`.
void subtractBlock(std::vector<ByteRange>& ranges, const Placement& placement, uint64_t blockSize,
                   uint64_t regionEnd) {
    subtract(ranges, placement.offset, placement.offset + blockSize);
    if (regionEnd > placement.offset + blockSize)
        subtract(ranges, placement.offset + blockSize, placement.offset + blockSize + 8);
}

}  // namespace

void addCleanup(const Mp4File& file, const SaveLayout& layout, const Placement& placement, uint64_t blockSize,
                SavePlan& plan) {
    const uint64_t regionBegin = placement.offset;
    const uint64_t regionEnd =
        placement.kind == Placement::Kind::append ? placement.offset + blockSize : placement.regionEnd;
    const uint64_t cutAt = std::max(layout.liveEnd, placement.offset + blockSize);
    // With the block appended, what lay past appendAt was cut before it.
    const uint64_t keptBelow = placement.kind == Placement::Kind::inRun ? cutAt : layout.appendAt;
    std::vector<ByteRange> zeros;
    for (size_t i = 0; i < file.topLevel.size(); ++i) {
        const TopLevelBox& box = file.topLevel[i];
        const uint64_t end = std::min(box.offset + box.size, std::min(cutAt, keptBelow));
        const bool retired = layout.deadAfter[i] && !isFreeSpaceType(box.type);
        if (!retired || box.offset >= end)
            continue;
        const bool covered = box.offset >= regionBegin && box.offset < regionEnd;
        if (!covered && box.type == fourCc("mdat"))
            addWrite(plan, box.offset + 4, typeBytes(fourCc("free")));
        // A box the region did not swallow keeps its header in the chain.
        const uint64_t begin = covered ? box.offset : box.offset + box.headerSize;
        if (begin < end)
            zeros.push_back({begin, end});
    }
    if (placement.aheadOfMoov) {
        // The old `moov`, header and all, is inside the `free` box after the block.
        const TopLevelBox& old = file.topLevel[file.moovIndex];
        const uint64_t end = std::min(old.offset + old.headerSize, std::min(cutAt, keptBelow));
        if (old.offset < end)
            zeros.push_back({old.offset, end});
    }
    if (placement.behindMoov) {
        // The old `moov` is now a `free` box with an 8-byte header, which
        // covers the hiding header too.
        const TopLevelBox& old = file.topLevel[file.moovIndex];
        zeros.push_back({old.offset + 8, old.offset + old.headerSize});
        zeros.push_back({placement.offset - 8, placement.offset});
    }
    std::vector<ByteRange> titles = deadChapterSamples(file, layout, std::min(cutAt, keptBelow));
    zeros.insert(zeros.end(), titles.begin(), titles.end());
    subtractBlock(zeros, placement, blockSize, regionEnd);
    std::vector<ByteRange> stale =
        deadFreeSpace(file, layout, std::min(cutAt, keptBelow), regionBegin, regionEnd);
    subtractBlock(stale, placement, blockSize, regionEnd);
    keepStaleRanges(*file.io, stale);
    zeros.insert(zeros.end(), stale.begin(), stale.end());
    if (cutAt < plannedSize(plan))
        addTruncate(plan, cutAt);
    for (const ByteRange& r : zeros) addZero(plan, r.begin, r.end - r.begin);
    // Orders nothing after it in this save: the cleanup is durable when the
    // save returns, before any later save plans from this layout.
    addSync(plan);
}

bool addClearingOnly(const Mp4File& file, const SaveLayout& layout, SavePlan& plan) {
    std::vector<ByteRange> stale = deadFreeSpace(file, layout, plan.originalSize, 0, 0);
    keepStaleRanges(*file.io, stale);
    if (stale.empty())
        return false;
    for (const ByteRange& r : stale) addZero(plan, r.begin, r.end - r.begin);
    addSync(plan);
    plan.committedBeforeStart = true;
    return true;
}

}  // namespace zel::mp4
