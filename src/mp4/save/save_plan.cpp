#include "mp4/save/save_plan.h"

#include <algorithm>

#include "mp4/boxes/big_endian.h"
#include "mp4/boxes/top_level.h"
#include "mp4/save/save_layout.h"
#include "mp4/save/stale_space.h"

namespace zel::mp4 {

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFull;
// A region's block stays at the size it was planned for after this many tries.
constexpr int kMaxPlanRounds = 4;

struct Placement {
    enum class Kind { inRun, append, twoPhase };
    Kind kind = Kind::append;
    uint64_t offset = 0;  // the block's final place
    // inRun, twoPhase: the dead region the block goes into; what the block
    // leaves of it stays one `free` box.
    uint64_t regionEnd = 0;
    bool mergeHeader = false;  // the region's first header must first cover all of it
    uint64_t tempOffset = 0;   // twoPhase: where the temporary copy goes
    uint64_t dead = 0;         // dead space the file holds afterwards
    // inRun, append: the block directly follows the live `moov`, hidden by a
    // `free` header in the 8 bytes before it; one write of the old `moov`'s
    // header, as a `free` header over the old `moov` and the hiding header,
    // retires the one and exposes the other.
    bool behindMoov = false;
};

enum class Choice { placed, rewrite, none };

bool fits(uint64_t length, uint64_t blockSize) {
    return length <= kMax32 && (length == blockSize || length >= blockSize + 8);
}

// Every byte below the cut is a live box, the block, or dead space.
uint64_t deadSpaceAfter(const SaveLayout& layout, uint64_t offset, uint64_t blockSize) {
    return std::max(layout.liveEnd, offset + blockSize) - layout.liveBytes - blockSize;
}

// A block there stands before every `mdat` and `moof` that stays: its
// chapter samples then follow its `moov`, so that the `moov` stays before
// every `mdat`.
bool beforeAllMedia(const SaveLayout& layout, uint64_t offset) {
    return offset < layout.firstMedia && offset < layout.firstFragment;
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
        all.push_back({Kind::inRun, offset, run.end, !oneSmallFreeBox, 0,
                       deadSpaceAfter(layout, offset, blockSize), behind});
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

Choice choosePlacement(const Mp4File& file, const SaveLayout& layout, uint64_t blockSize, bool allowRewrite,
                       Placement& chosen) {
    if (blockSize > kMax32)
        return Choice::none;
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
        if (best) {
            chosen = *best;
            return Choice::placed;
        }
    }
    // Only moving media keeps a front `moov` in front with little dead space.
    const bool inFront = layout.moovOffset < layout.firstMedia || layout.moovOffset < layout.firstFragment;
    if (allowRewrite && inFront)
        return Choice::rewrite;
    for (const Placement& p : all) {
        if (keepsLayout(layout, p.offset) && (!best || p.dead < best->dead))
            best = &p;
    }
    // Last, the `moov` goes to the end.
    for (const Placement& p : all) {
        if (!best && p.kind == Placement::Kind::append)
            best = &p;
    }
    if (!best)
        return Choice::none;
    chosen = *best;
    return Choice::placed;
}

// Compared in bounded pieces, so that a big `moov` is not held twice.
bool liveMoovUnchanged(Mp4File& file, const BuiltBlock& block) {
    const TopLevelBox& live = file.topLevel[file.moovIndex];
    if (live.size != block.size())
        return false;
    return readInPieces(
        *file.io, live.offset, live.size, [&](const uint8_t* onDisk, uint64_t at, uint64_t size) {
            for (uint64_t done = 0; done < size;) {
                uint64_t run = 0;
                const uint8_t* expected = block.bytesAt(at + done, run);
                const uint64_t length = std::min(run, size - done);
                if (!expected || length == 0 || !std::equal(onDisk + done, onDisk + done + length, expected))
                    return false;
                done += length;
            }
            return true;
        });
}

std::vector<uint8_t> typeBytes(FourCc type) {
    std::vector<uint8_t> bytes;
    appendU32(bytes, type);
    return bytes;
}

void addWrite(SavePlan& plan, uint64_t offset, std::vector<uint8_t> bytes, std::vector<uint8_t> undo = {}) {
    SaveStep step;
    step.kind = SaveStep::Kind::write;
    step.offset = offset;
    step.bytes = std::move(bytes);
    step.undo = std::move(undo);
    plan.steps.push_back(std::move(step));
}

// Writes [begin, begin + length) of the shared block at `offset`, without a
// copy: one write for each of the block's pieces it covers.
void addSharedWrite(SavePlan& plan, uint64_t offset, const SharedBlock& block, uint64_t begin,
                    uint64_t length) {
    for (uint64_t done = 0; done < length;) {
        uint64_t run = 0;
        if (!block->bytesAt(begin + done, run))
            break;  // past the block: nothing of it to write
        SaveStep step;
        step.kind = SaveStep::Kind::write;
        step.offset = offset + done;
        step.shared = block;
        step.sharedBegin = begin + done;
        step.length = std::min(run, length - done);
        done += step.length;
        plan.steps.push_back(std::move(step));
    }
}

void addTruncate(SavePlan& plan, uint64_t size) {
    SaveStep step;
    step.kind = SaveStep::Kind::truncate;
    step.offset = size;
    plan.steps.push_back(std::move(step));
}

void addZero(SavePlan& plan, uint64_t offset, uint64_t length) {
    SaveStep step;
    step.kind = SaveStep::Kind::zero;
    step.offset = offset;
    step.length = length;
    plan.steps.push_back(std::move(step));
}

uint64_t plannedSize(const SavePlan& plan) {
    uint64_t size = plan.originalSize;
    for (const SaveStep& step : plan.steps) {
        if (step.kind == SaveStep::Kind::truncate)
            size = step.offset;
        else if (step.kind == SaveStep::Kind::write)
            size = std::max(size, step.offset + step.writeSize());
        else if (step.kind == SaveStep::Kind::zero)
            size = std::max(size, step.offset + step.length);
    }
    return size;
}

// Every sync orders: the writes before it reach the disk before any write
// after it. A sync right after another orders nothing more and is left out.
// Where the file's size is what it was at this save's sync before, the data
// alone needs flushing; the first sync of a save flushes everything, since
// what the file's size was before the save is not known to be durable.
void addSync(SavePlan& plan) {
    if (!plan.steps.empty() && plan.steps.back().kind == SaveStep::Kind::sync)
        return;
    SaveStep step;
    step.kind = SaveStep::Kind::sync;
    step.offset = plannedSize(plan);  // the file's size at this sync
    for (size_t i = plan.steps.size(); i-- > 0;) {
        if (plan.steps[i].kind == SaveStep::Kind::sync) {
            step.sameSize = plan.steps[i].offset == step.offset;
            break;
        }
    }
    plan.steps.push_back(std::move(step));
}

// The block a plan writes, held once: its first eight bytes are a `free`
// header of the block's size, so that the block goes to the file hidden in
// one write and one later write of its real header (`header`) makes it live.
// A two-phase save's final copy is the temporary one's buffer with the
// chapter track's chunk offsets patched.
struct HiddenBlock {
    SharedBlock bytes;
    std::vector<uint8_t> header;
    BlockPatch patch;
};

// The block's first piece is its own buffer and holds at least the first header.
HiddenBlock hide(BuiltBlock block) {
    HiddenBlock hidden;
    std::vector<uint8_t>& first = block.inlineBytes;
    hidden.header.assign(first.begin(), first.begin() + 8);
    const std::vector<uint8_t> cover = freeHeader(block.size());
    std::copy(cover.begin(), cover.end(), first.begin());
    hidden.bytes = std::make_shared<const BuiltBlock>(std::move(block));
    return hidden;
}

// Writes the block into a dead region while the region's first header still
// says `free`, then makes it real with one header write.
void addBlockIntoRegion(SavePlan& plan, uint64_t offset, uint64_t regionEnd, bool mergeHeader,
                        const HiddenBlock& block) {
    const uint64_t length = regionEnd - offset;
    const uint64_t size = block.bytes->size();
    // Undone by writing it again: the run's other headers may be gone under
    // the block by then, and a torn write must not leave a broken chain.
    if (mergeHeader)
        addWrite(plan, offset, freeHeader(length), freeHeader(length));
    const BlockPatch& patch = block.patch;
    if (patch.bytes.empty()) {
        addSharedWrite(plan, offset + 8, block.bytes, 8, size - 8);
    } else {
        const uint64_t patchEnd = patch.at + patch.bytes.size();
        addSharedWrite(plan, offset + 8, block.bytes, 8, patch.at - 8);
        addWrite(plan, offset + patch.at, patch.bytes);
        addSharedWrite(plan, offset + patchEnd, block.bytes, patchEnd, size - patchEnd);
    }
    if (length > size)
        addWrite(plan, offset + size, freeHeader(length - size));
    // Orders the body, and the `free` box after it, before the header that
    // makes the block live.
    addSync(plan);
    addWrite(plan, offset, block.header, freeHeader(length));
    // Orders the live header before the old `moov` is retired.
    addSync(plan);
}

// Appends the block at `at` (at or past layout.appendAt): the dead tail is
// cut first, and a gap before `at` becomes one `free` box.
// Makes room at layout.appendAt: the dead tail is cut, and a last box sized
// "to the end of the file" gets its real size before anything follows it.
void addEndPrepared(SavePlan& plan, const Mp4File& file, const SaveLayout& layout) {
    const TopLevelBox& last = file.topLevel.back();
    if (layout.appendAt < plan.originalSize) {
        addTruncate(plan, layout.appendAt);
    } else if (last.sizeToEnd) {
        std::vector<uint8_t> size;
        appendU32(size, uint32_t(last.size));
        addWrite(plan, last.offset, size, {0, 0, 0, 0});
    }
}

void addBlockAtEnd(SavePlan& plan, const Mp4File& file, const SaveLayout& layout, uint64_t at,
                   const HiddenBlock& block) {
    addEndPrepared(plan, file, layout);
    if (at > layout.appendAt)
        addWrite(plan, layout.appendAt, freeHeader(at - layout.appendAt));
    const uint64_t size = block.bytes->size();
    if (block.bytes->pieces.size() == 1) {
        addSharedWrite(plan, at, block.bytes, 0, size);
    } else {
        // Written in pieces, the hidden block is a `free` box "to the end of
        // the file" until all of it is there, so that the file is whole
        // after each piece; then it gets its size.
        addWrite(plan, at, freeHeader(0));
        addSharedWrite(plan, at + 8, block.bytes, 8, size - 8);
        addWrite(plan, at, freeHeader(size));
    }
    // Orders the hidden block (and a gap's header) before the header that
    // makes it live.
    addSync(plan);
    addWrite(plan, at, block.header, freeHeader(block.bytes->size()));
    // Orders the live header before the old `moov` is retired.
    addSync(plan);
}

// The block right behind the live `moov` (see Placement::behindMoov), with
// its real header, inside a `free` box whose header stands in the 8 bytes
// before it; what the block leaves of a dead region stays a `free` box.
void addBlockBehindMoov(SavePlan& plan, const Mp4File& file, const SaveLayout& layout,
                        const Placement& placement, const HiddenBlock& block) {
    const uint64_t hider = placement.offset - 8;
    const uint64_t size = block.bytes->size();
    auto addBlock = [&] {
        addWrite(plan, placement.offset, block.header);
        addSharedWrite(plan, placement.offset + 8, block.bytes, 8, size - 8);
    };
    if (placement.kind == Placement::Kind::append) {
        addEndPrepared(plan, file, layout);
        // A `free` box "to the end of the file" until all of the block is there.
        addWrite(plan, hider, freeHeader(0));
        addBlock();
        addWrite(plan, hider, freeHeader(8 + size));
    } else {
        const uint64_t length = placement.regionEnd - hider;
        if (placement.mergeHeader)
            addWrite(plan, hider, freeHeader(length), freeHeader(length));
        addBlock();
        if (length > 8 + size) {
            addWrite(plan, placement.offset + size, freeHeader(length - 8 - size));
            // The rest of the region has its header before the hiding box ends
            // where it begins.
            addSync(plan);
            addWrite(plan, hider, freeHeader(8 + size), freeHeader(length));
        }
    }
    // Orders the hidden block before the write that exposes it.
    addSync(plan);
}

// The live `moov`'s first 8 bytes as they stand before it is retired.
std::vector<uint8_t> moovHeaderOnDisk(const TopLevelBox& moov) {
    std::vector<uint8_t> header;
    appendU32(header, moov.headerSize == 16 ? 1 : uint32_t(moov.size));
    appendU32(header, fourCc("moov"));
    return header;
}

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

// Once the new metadata is durable: what held old metadata becomes free
// space of zeros, and so does free space an earlier clearing left holding
// old bytes; the file ends after its last live box.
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

// The metadata on disk is the new one already; what is left to do is
// clearing free space that still holds old bytes.
PlanOutcome planClearingOnly(const Mp4File& file, const SaveLayout& layout, SavePlan& plan) {
    std::vector<ByteRange> stale = deadFreeSpace(file, layout, plan.originalSize, 0, 0);
    keepStaleRanges(*file.io, stale);
    if (stale.empty())
        return PlanOutcome::nothingToWrite;
    for (const ByteRange& r : stale) addZero(plan, r.begin, r.end - r.begin);
    addSync(plan);
    plan.committedBeforeStart = true;
    return PlanOutcome::ready;
}

}  // namespace

PlanOutcome planSave(Mp4File& file, SavePlan& plan, bool allowRewrite) {
    MetadataBlock builder;
    if (!builder.prepare(file))
        return PlanOutcome::invalid;
    return planSave(file, builder, plan, allowRewrite);
}

PlanOutcome planSave(Mp4File& file, MetadataBlock& builder, SavePlan& plan, bool allowRewrite) {
    plan = SavePlan{};
    plan.originalSize = file.io->size();
    // A moov beyond what an open accepts would leave a file nobody reopens.
    if (file.moov.size() > kMaxMoovSize + 8)
        return PlanOutcome::invalid;
    SaveLayout layout;
    if (!analyseLayout(file, plan.originalSize, layout))
        return PlanOutcome::unsupported;

    BuiltBlock block;
    Placement placement;
    // First planned where the live `moov` stands, so that an unchanged one
    // is found unchanged.
    uint64_t plannedFor = file.topLevel[file.moovIndex].offset;
    bool stable = false;
    for (int round = 0; round < kMaxPlanRounds && !stable; ++round) {
        builder.placeSamplesAfterMoov(beforeAllMedia(layout, plannedFor));
        if (!builder.build(file, plannedFor, block))
            return PlanOutcome::invalid;
        if (round == 0 && !builder.hasChapterSamples() && liveMoovUnchanged(file, block))
            return planClearingOnly(file, layout, plan);
        switch (choosePlacement(file, layout, block.size(), allowRewrite, placement)) {
            case Choice::placed:
                break;
            case Choice::rewrite:
                return PlanOutcome::needsRewrite;
            case Choice::none:
                return PlanOutcome::noRoom;
        }
        // Chapter offsets and re-pointed `saio` offsets hold for one place only.
        const bool placeBound = builder.hasChapterSamples() || !file.auxInfoAnchors.empty();
        stable = !placeBound || placement.offset == plannedFor;
        plannedFor = placement.offset;
    }
    if (!stable)
        return PlanOutcome::noRoom;
    // Chapter samples after the `moov` go to the end of the region, so that
    // the region's free rest lies between them and a later save grows the
    // `moov` into it in place.
    if (builder.hasChapterSamples() && beforeAllMedia(layout, placement.offset) &&
        placement.kind != Placement::Kind::append) {
        const uint64_t rest = placement.regionEnd - placement.offset - block.size();
        if (rest >= 8) {
            builder.placeSamplesAfterMoov(true, rest);
            if (!builder.build(file, placement.offset, block))
                return PlanOutcome::invalid;
            if (block.size() != placement.regionEnd - placement.offset)
                return PlanOutcome::noRoom;
        }
    }
    const bool twoPhase = placement.kind == Placement::Kind::twoPhase;
    HiddenBlock tempBlock;
    HiddenBlock finalBlock;
    uint64_t blockSize = block.size();
    if (twoPhase) {
        // The temporary copy's chapter samples lie beside it, so its chunk
        // offsets differ from the final copy's: the one buffer is rebuilt as
        // the temporary copy, and the final one is it with those patched.
        // Both copies order their boxes as the final place needs.
        if (!builder.build(file, placement.tempOffset, block))
            return PlanOutcome::invalid;
        BlockPatch patch;
        if (builder.patchFor(file, placement.offset, patch)) {
            tempBlock = hide(std::move(block));
            finalBlock = tempBlock;
            finalBlock.patch = std::move(patch);
        } else {
            // Only one of them needs 64-bit offsets (they differ in size), or
            // their re-pointed `saio` offsets differ: the final copy is built
            // on its own.
            tempBlock = hide(std::move(block));
            BuiltBlock final;
            if (!builder.build(file, placement.offset, final))
                return PlanOutcome::invalid;
            blockSize = final.size();
            finalBlock = hide(std::move(final));
        }
    } else {
        finalBlock = hide(std::move(block));
    }

    plan.blockOffset = placement.offset;
    plan.blockSize = blockSize;
    plan.appended = placement.kind == Placement::Kind::append;
    plan.twoPhase = twoPhase;
    // A later `moov` is dead only while the live one stands before it: once
    // the live one is retired, the first `moov` left would be read.
    for (size_t i = 0; i < file.topLevel.size(); ++i) {
        const TopLevelBox& box = file.topLevel[i];
        if (box.type == fourCc("moov") && i != file.moovIndex && layout.deadNow[i])
            addWrite(plan, box.offset + 4, typeBytes(fourCc("free")), typeBytes(fourCc("moov")));
    }
    const TopLevelBox& oldMoov = file.topLevel[file.moovIndex];
    if (placement.behindMoov) {
        addBlockBehindMoov(plan, file, layout, placement, finalBlock);
        // The one write that retires the old `moov` and exposes the new one.
        addWrite(plan, oldMoov.offset, freeHeader(oldMoov.size + 8), moovHeaderOnDisk(oldMoov));
    } else {
        switch (placement.kind) {
            case Placement::Kind::inRun:
                addBlockIntoRegion(plan, placement.offset, placement.regionEnd, placement.mergeHeader,
                                   finalBlock);
                break;
            case Placement::Kind::append:
                addBlockAtEnd(plan, file, layout, placement.offset, finalBlock);
                break;
            case Placement::Kind::twoPhase:
                addBlockAtEnd(plan, file, layout, placement.tempOffset, tempBlock);
                break;
        }
        // The new copy is live before the old one is retired, so for a moment
        // the file holds two `moov` boxes, of which readers take the first.
        addWrite(plan, oldMoov.offset + 4, typeBytes(fourCc("free")), typeBytes(fourCc("moov")));
    }
    // Orders the retired old `moov` before anything overwrites it: the final
    // copy of a two-phase save, or the zeros of the cleanup.
    addSync(plan);
    plan.commitStep = plan.steps.size() - 1;
    // The new metadata is durable: the final copy may now overwrite the old one.
    if (twoPhase)
        addBlockIntoRegion(plan, placement.offset, placement.regionEnd, true, finalBlock);
    addCleanup(file, layout, placement, blockSize, plan);
    return PlanOutcome::ready;
}

}  // namespace zel::mp4
