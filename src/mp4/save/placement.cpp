// The candidate places for a save's block and the choice among them.
#include "mp4/save/placement.h"

#include <algorithm>
#include <vector>

#include "mp4/boxes/big_endian.h"
#include "mp4/boxes/top_level.h"

namespace zel::mp4 {

namespace {

bool fits(uint64_t length, uint64_t blockSize) {
    return length <= kMax32 && (length == blockSize || length >= blockSize + 8);
}

// Every byte below the cut is a live box, the block, or dead space.
uint64_t deadSpaceAfter(const SaveLayout& layout, uint64_t offset, uint64_t blockSize) {
    return std::max(layout.liveEnd, offset + blockSize) - layout.liveBytes - blockSize;
}

bool keepsLayout(const SaveLayout& layout, uint64_t offset) {
    if (layout.moovOffset < layout.firstMedia && offset >= layout.firstMedia)
        return false;
    return !(layout.moovOffset < layout.firstFragment && offset >= layout.firstFragment);
}

// For a `moov` at the end: the temporary copy goes past both the live boxes
// and the block's final place, with room for a `free` header in each gap.
uint64_t tailTempOffset(const SaveLayout& layout, uint64_t finalEnd) {
    uint64_t temp = std::max(layout.appendAt, finalEnd);
    for (int round = 0; round < 2; ++round) {
        if (temp > layout.appendAt && temp - layout.appendAt < 8)
            temp = layout.appendAt + 8;
        if (temp > finalEnd && temp - finalEnd < 8)
            temp = finalEnd + 8;
    }
    return temp;
}

// Every copy that goes live must stand before a later `moov` that cannot be retired.
bool beforeStuckMoov(const SaveLayout& layout, const Placement& p) {
    const bool tempBefore = p.kind != Placement::Kind::twoPhase || p.tempOffset < layout.firstStuckMoov;
    return p.offset < layout.firstStuckMoov && tempBefore;
}

// Whether the live `moov`'s header may become a `free` header over it and 8
// more bytes in one write that the disk makes whole: a 32-bit size, and 8
// bytes within one 512-byte sector.
bool mayRetireInOneWrite(const Mp4File& file) {
    const TopLevelBox& moov = file.topLevel[file.moovIndex];
    return moov.size + 8 <= kMax32 && moov.offset % 512 <= 512 - 8;
}

// Whether the rest of a region of `length` bytes after the block can be a
// `free` box with a 32-bit size that also covers the live `moov` after it.
bool mayCoverMoovAfter(const Mp4File& file, uint64_t length, uint64_t blockSize) {
    const TopLevelBox& moov = file.topLevel[file.moovIndex];
    return length >= blockSize + 8 && length - blockSize + moov.size <= kMax32;
}

std::vector<Placement> candidates(const Mp4File& file, const SaveLayout& layout, uint64_t blockSize) {
    using Kind = Placement::Kind;
    std::vector<Placement> all;
    const bool oneWrite = mayRetireInOneWrite(file);
    for (const BoxRun& run : layout.freeRuns) {
        const bool behind =
            oneWrite && run.begin == layout.moovEnd && run.length() >= 8 && fits(run.length() - 8, blockSize);
        if (!behind && !fits(run.length(), blockSize))
            continue;
        const TopLevelBox& first = file.topLevel[run.first];
        const bool oneSmallFreeBox =
            run.first == run.last && isFreeSpaceType(first.type) && first.headerSize == 8;
        const uint64_t offset = behind ? run.begin + 8 : run.begin;
        const bool ahead = !behind && run.end == layout.moovOffset;
        // Filled exactly, a region right before the live `moov` leaves no
        // room for the `free` header that would retire it with the switch.
        if (ahead && !mayCoverMoovAfter(file, run.length(), blockSize))
            continue;
        all.push_back({Kind::inRun, offset, run.end, !oneSmallFreeBox, 0,
                       deadSpaceAfter(layout, offset, blockSize), behind, ahead});
    }
    if (!layout.mayAppend)
        return all;
    const bool behind = oneWrite && layout.appendAt == layout.moovEnd;
    const uint64_t appendAt = behind ? layout.appendAt + 8 : layout.appendAt;
    all.push_back({Kind::append, appendAt, 0, false, 0, deadSpaceAfter(layout, appendAt, blockSize), behind});
    const BoxRun& run = layout.moovRun;
    Placement twoPhase{Kind::twoPhase, run.begin,       run.end,
                       true,           layout.appendAt, deadSpaceAfter(layout, run.begin, blockSize)};
    if (layout.moovRunIsTail) {
        twoPhase.tempOffset = tailTempOffset(layout, run.begin + blockSize);
        twoPhase.regionEnd = twoPhase.tempOffset;
    }
    if (fits(twoPhase.regionEnd - twoPhase.offset, blockSize))
        all.push_back(twoPhase);
    return all;
}

PlacementChoice placedAt(const Placement* chosen, bool rewriteKeepsLayout) {
    PlacementChoice choice;
    choice.rewriteKeepsLayout = rewriteKeepsLayout;
    if (chosen) {
        choice.placed = true;
        choice.placement = *chosen;
    }
    return choice;
}

}  // namespace

bool beforeAllMedia(const SaveLayout& layout, uint64_t offset) {
    return offset < layout.firstMedia && offset < layout.firstFragment;
}

PlacementChoice choosePlacement(const Mp4File& file, const SaveLayout& layout, uint64_t blockSize) {
    if (blockSize > kMax32)
        return {};
    std::vector<Placement> all = candidates(file, layout, blockSize);
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const Placement& p) { return !beforeStuckMoov(layout, p); }),
              all.end());
    const uint64_t bound = deadSpaceBound(file.moov.size());
    const Placement* best = nullptr;
    // One phase before two; within each, the least dead space.
    for (bool twoPhase : {false, true}) {
        for (const Placement& p : all) {
            if ((p.kind == Placement::Kind::twoPhase) != twoPhase || !keepsLayout(layout, p.offset) ||
                p.dead > bound)
                continue;
            if (!best || p.dead < best->dead)
                best = &p;
        }
        if (best)
            return placedAt(best, false);
    }
    // Only moving media keeps a front `moov` in front with little dead space.
    const bool inFront = layout.moovOffset < layout.firstMedia || layout.moovOffset < layout.firstFragment;
    for (const Placement& p : all) {
        if (keepsLayout(layout, p.offset) && (!best || p.dead < best->dead))
            best = &p;
    }
    // Last, the `moov` goes to the end.
    for (const Placement& p : all) {
        if (!best && p.kind == Placement::Kind::append)
            best = &p;
    }
    return placedAt(best, inFront);
}

}  // namespace zel::mp4
