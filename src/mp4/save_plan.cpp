#include "save_plan.h"

#include <algorithm>

#include "big_endian.h"
#include "chunk_extents.h"
#include "metadata_block.h"
#include "top_level.h"

namespace zel::mp4 {

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFull;
// A region's block stays at the size it was planned for after this many tries.
constexpr int kMaxPlanRounds = 4;

// A run of consecutive top-level boxes that hold nothing live.
struct DeadRun {
    uint64_t begin = 0;
    uint64_t end = 0;
    // Its first header already covers the whole run with an 8-byte header.
    bool singleSmallFreeBox = false;
    bool atEnd = false;
};

struct Placement {
    bool append = false;
    uint64_t offset = 0;
    uint64_t length = 0;  // the region's size; for an append, the dead tail it overwrites
    bool mergeHeader = false;
};

std::vector<uint8_t> freeHeader(uint64_t size) {
    std::vector<uint8_t> header;
    appendU32(header, uint32_t(size));
    appendU32(header, fourCc("free"));
    return header;
}

std::vector<uint8_t> typeBytes(FourCc type) {
    std::vector<uint8_t> bytes;
    appendU32(bytes, type);
    return bytes;
}

bool isDead(const Mp4File& file, size_t index) {
    const TopLevelBox& box = file.topLevel[index];
    return isFreeSpaceType(box.type) || (box.type == fourCc("moov") && index != file.moovIndex);
}

uint64_t firstFragmentOffset(const Mp4File& file) {
    for (const TopLevelBox& box : file.topLevel) {
        if (box.type == fourCc("moof"))
            return box.offset;
    }
    return UINT64_MAX;
}

std::vector<DeadRun> deadRuns(const Mp4File& file, uint64_t fileSize) {
    std::vector<DeadRun> runs;
    const uint64_t limit = firstFragmentOffset(file);
    for (size_t i = 0; i < file.topLevel.size();) {
        if (!isDead(file, i)) {
            ++i;
            continue;
        }
        size_t last = i;
        while (last + 1 < file.topLevel.size() && isDead(file, last + 1)) ++last;
        const TopLevelBox& first = file.topLevel[i];
        const TopLevelBox& final = file.topLevel[last];
        DeadRun run;
        run.begin = first.offset;
        run.end = final.offset + final.size;
        run.singleSmallFreeBox =
            i == last && isFreeSpaceType(first.type) && first.headerSize == 8 && !first.runsPastEnd;
        run.atEnd = run.end >= fileSize;
        if (run.end <= limit && !overlaps(file.chunksAtOpen, run.begin, run.end))
            runs.push_back(run);
        i = last + 1;
    }
    return runs;
}

bool fitsRegion(const DeadRun& run, uint64_t blockSize) {
    const uint64_t length = run.end - run.begin;
    if (length > kMax32)
        return false;
    return length == blockSize || length >= blockSize + 8;
}

bool choosePlacement(const Mp4File& file, uint64_t fileSize, uint64_t blockSize, Placement& placement) {
    const std::vector<DeadRun> runs = deadRuns(file, fileSize);
    // Regions inside the file first, in file order, then a dead tail that fits.
    for (int pass = 0; pass < 2; ++pass) {
        for (const DeadRun& run : runs) {
            if (run.atEnd != (pass == 1) || !fitsRegion(run, blockSize))
                continue;
            placement = {false, run.begin, run.end - run.begin, !run.singleSmallFreeBox};
            return true;
        }
    }
    if (file.fragmented || blockSize > kMax32)
        return false;
    uint64_t appendAt = fileSize;
    if (!runs.empty() && runs.back().atEnd)
        appendAt = runs.back().begin;
    // Appending would change what samples or boxes that lie past the end read.
    if (!file.chunksAtOpen.empty() && file.chunksAtOpen.back().end > appendAt)
        return false;
    const TopLevelBox& last = file.topLevel.back();
    if (appendAt == fileSize) {
        // A last box that claims bytes past the end would swallow what follows it.
        if (last.runsPastEnd)
            return false;
        if (last.sizeToEnd && (last.size > kMax32 || last.headerSize != 8))
            return false;
    }
    placement = {true, appendAt, fileSize - appendAt, false};
    return true;
}

bool liveMoovUnchanged(Mp4File& file, const std::vector<uint8_t>& block) {
    const TopLevelBox& live = file.topLevel[file.moovIndex];
    if (live.size != block.size())
        return false;
    std::vector<uint8_t> onDisk(live.size);
    return file.io->readAt(live.offset, onDisk.data(), onDisk.size()) && onDisk == block;
}

void addWrite(SavePlan& plan, uint64_t offset, std::vector<uint8_t> bytes, std::vector<uint8_t> undo = {}) {
    SaveStep step;
    step.kind = SaveStep::Kind::write;
    step.offset = offset;
    step.bytes = std::move(bytes);
    step.undo = std::move(undo);
    plan.steps.push_back(std::move(step));
}

void addTruncate(SavePlan& plan, uint64_t size) {
    SaveStep step;
    step.kind = SaveStep::Kind::truncate;
    step.offset = size;
    plan.steps.push_back(std::move(step));
}

// A sync right after another adds nothing.
void addSync(SavePlan& plan) {
    if (plan.steps.empty() || plan.steps.back().kind != SaveStep::Kind::sync)
        plan.steps.push_back(SaveStep{});
}

// Writes the block into its place while the place's first header still says
// `free`, then makes it real with one header write.
uint64_t addBlockWrites(const Mp4File& file, const Placement& placement, const std::vector<uint8_t>& block,
                        SavePlan& plan) {
    const uint64_t blockSize = block.size();
    const std::vector<uint8_t> realHeader(block.begin(), block.begin() + 8);
    if (placement.append) {
        const TopLevelBox& last = file.topLevel.back();
        // A last box sized "to the end of the file" gets its real size before
        // anything follows it.
        if (placement.offset == plan.originalSize && last.sizeToEnd) {
            std::vector<uint8_t> size;
            appendU32(size, uint32_t(last.size));
            addWrite(plan, last.offset, size, {0, 0, 0, 0});
        }
        std::vector<uint8_t> undo;
        if (placement.length > blockSize) {
            // The dead tail is a little longer than the block: cut it first so
            // that nothing follows the block.
            addTruncate(plan, placement.offset);
        } else if (placement.length > 0) {
            undo = freeHeader(placement.length);
        }
        std::vector<uint8_t> hidden = freeHeader(blockSize);
        hidden.insert(hidden.end(), block.begin() + 8, block.end());
        addWrite(plan, placement.offset, std::move(hidden), std::move(undo));
        addSync(plan);
        addWrite(plan, placement.offset, realHeader, freeHeader(blockSize));
        return placement.offset + blockSize;
    }
    if (placement.mergeHeader)
        addWrite(plan, placement.offset, freeHeader(placement.length));
    std::vector<uint8_t> body(block.begin() + 8, block.end());
    if (placement.length > blockSize) {
        std::vector<uint8_t> rest = freeHeader(placement.length - blockSize);
        body.insert(body.end(), rest.begin(), rest.end());
    }
    addWrite(plan, placement.offset + 8, std::move(body));
    addSync(plan);
    addWrite(plan, placement.offset, realHeader, freeHeader(placement.length));
    return std::max(file.io->size(), placement.offset + blockSize);
}

// A later `moov` is dead only while the live one stands before it: once the
// live one is retired, the first `moov` left would be read. So each dead one
// outside the region becomes `free` before that.
void retireDeadMoovs(const Mp4File& file, const Placement& placement, SavePlan& plan) {
    for (size_t i = 0; i < file.topLevel.size(); ++i) {
        const TopLevelBox& box = file.topLevel[i];
        const bool inPlace =
            box.offset >= placement.offset && box.offset < placement.offset + placement.length;
        if (box.type == fourCc("moov") && i != file.moovIndex && !inPlace) {
            addWrite(plan, box.offset + 4, typeBytes(fourCc("free")));
        }
    }
}

void addReclaimAndTrim(const Mp4File& file, const Placement& placement, uint64_t blockSize,
                       uint64_t sizeAfterBlock, const std::vector<ByteRange>& newChunks, SavePlan& plan) {
    std::vector<bool> live(file.topLevel.size());
    for (size_t i = 0; i < file.topLevel.size(); ++i) {
        const TopLevelBox& box = file.topLevel[i];
        const uint64_t end = box.offset + box.size;
        const bool inPlace =
            box.offset >= placement.offset && box.offset < placement.offset + placement.length;
        live[i] = i != file.moovIndex && !isDead(file, i) && !inPlace;
        // An `mdat` only old chunks pointed into (a removed chapter track's) is now free space.
        const uint64_t payload = box.offset + box.headerSize;
        if (live[i] && !file.fragmented && box.type == fourCc("mdat") &&
            overlaps(file.chunksAtOpen, payload, end) && !overlaps(newChunks, payload, end)) {
            addWrite(plan, box.offset + 4, typeBytes(fourCc("free")), typeBytes(fourCc("mdat")));
            live[i] = false;
        }
    }
    uint64_t liveEnd = placement.offset + blockSize;
    for (size_t i = 0; i < file.topLevel.size(); ++i) {
        if (live[i])
            liveEnd = std::max(liveEnd, file.topLevel[i].offset + file.topLevel[i].size);
    }
    if (!newChunks.empty())
        liveEnd = std::max(liveEnd, newChunks.back().end);
    if (liveEnd < sizeAfterBlock)
        addTruncate(plan, liveEnd);
}

}  // namespace

PlanOutcome planSave(Mp4File& file, SavePlan& plan) {
    plan = SavePlan{};
    plan.originalSize = file.io->size();
    // A moov beyond what an open accepts would leave a file nobody reopens.
    if (file.moov.size() > kMaxMoovSize + 8)
        return PlanOutcome::invalid;
    MetadataBlock builder;
    if (!builder.prepare(file))
        return PlanOutcome::invalid;

    std::vector<uint8_t> block;
    Placement placement;
    uint64_t plannedFor = 0;
    bool stable = false;
    for (int round = 0; round < kMaxPlanRounds && !stable; ++round) {
        builder.build(file, plannedFor, block);
        if (round == 0 && !builder.hasChapterSamples() && liveMoovUnchanged(file, block)) {
            return PlanOutcome::nothingToWrite;
        }
        if (!choosePlacement(file, plan.originalSize, block.size(), placement))
            return PlanOutcome::noRoom;
        stable = builder.hasChapterSamples() ? placement.offset == plannedFor : true;
        plannedFor = placement.offset;
    }
    if (!stable)
        return PlanOutcome::noRoom;

    // Where the new moov's chunks lie decides which old space is free.
    std::vector<ByteRange> newChunks;
    if (!chunkRanges(file.moov, newChunks))
        return PlanOutcome::invalid;

    plan.blockOffset = placement.offset;
    plan.blockSize = block.size();
    plan.appended = placement.append;
    retireDeadMoovs(file, placement, plan);
    const uint64_t sizeAfterBlock = addBlockWrites(file, placement, block, plan);
    addSync(plan);
    const TopLevelBox& oldMoov = file.topLevel[file.moovIndex];
    addWrite(plan, oldMoov.offset + 4, typeBytes(fourCc("free")), typeBytes(fourCc("moov")));
    addSync(plan);
    addReclaimAndTrim(file, placement, block.size(), sizeAfterBlock, newChunks, plan);
    addSync(plan);
    return PlanOutcome::ready;
}

}  // namespace zel::mp4
