// A save's plan: the block built for its place, the place chosen, and the
// steps that write it and clear what it replaces.
#include "mp4/save/save_planner.h"

#include <algorithm>

#include "mp4/boxes/big_endian.h"
#include "mp4/boxes/top_level.h"
#include "mp4/save/block_steps.h"
#include "mp4/save/cleanup_steps.h"
#include "mp4/save/file_unchanged.h"
#include "mp4/save/placement.h"
#include "mp4/save/plan_steps.h"
#include "mp4/save/save_layout.h"

namespace zel::mp4 {

namespace {

// A region's block stays at the size it was planned for after this many tries.
constexpr int kMaxPlanRounds = 4;

// Whether the block's body has the digests the open took of the live
// `moov` it parsed (which the stale-plan check found on disk still). The
// items lie at the end of most `moov` boxes, so the pieces are compared
// from the last: an edited block differs in the first piece hashed.
bool sameDigestAsOpened(const Mp4File& file, const BuiltBlock& block) {
    const TopLevelBox& live = file.topLevel[file.moovIndex];
    const uint64_t body = live.size - live.headerSize;
    const std::vector<MoovDigest>& opened = file.openedState.moov;
    if (opened.size() != (body + kMoovDigestPiece - 1) / kMoovDigestPiece)
        return false;
    for (size_t piece = opened.size(); piece-- > 0;) {
        const uint64_t begin = live.headerSize + piece * kMoovDigestPiece;
        const uint64_t end = std::min(begin + kMoovDigestPiece, live.size);
        MoovHasher hasher(end - begin);
        for (uint64_t at = begin; at < end;) {
            uint64_t run = 0;
            const uint8_t* bytes = block.bytesAt(at, run);
            if (!bytes || run == 0)
                return false;
            run = std::min(run, end - at);
            hasher.take(bytes, run);
            at += run;
        }
        if (hasher.digest() != opened[piece])
            return false;
    }
    return true;
}

// A block whose digest differs from the live `moov`'s is a change, found
// without reading the file; one with the same digest is compared byte by
// byte, in bounded pieces, so that a big `moov` is not held twice.
bool liveMoovUnchanged(Mp4File& file, const BuiltBlock& block) {
    const TopLevelBox& live = file.topLevel[file.moovIndex];
    if (live.size != block.size())
        return false;
    if (file.openedState.moovDigested && !sameDigestAsOpened(file, block))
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

}  // namespace

PlanOutcome planSave(Mp4File& file, MetadataBlock& builder, SavePlan& plan) {
    plan = SavePlan{};
    plan.originalSize = file.io->size();
    // A moov beyond what an open accepts would leave a file nobody reopens.
    if (file.moov.size() > kMaxMoovSize + 8)
        return PlanOutcome::invalid;
    SaveLayout layout;
    if (!analyseLayout(file, plan.originalSize, layout))
        return PlanOutcome::unsupported;

    BuiltBlock block;
    PlacementChoice choice;
    const Placement& placement = choice.placement;
    // First planned where the live `moov` stands, so that an unchanged one
    // is found unchanged.
    uint64_t plannedFor = file.topLevel[file.moovIndex].offset;
    bool stable = false;
    for (int round = 0; round < kMaxPlanRounds && !stable; ++round) {
        builder.placeSamplesAfterMoov(beforeAllMedia(layout, plannedFor));
        if (!builder.build(file, plannedFor, block))
            return PlanOutcome::invalid;
        if (round == 0 && !builder.hasChapterSamples() && liveMoovUnchanged(file, block))
            return addClearingOnly(file, layout, plan) ? PlanOutcome::ready : PlanOutcome::nothingToWrite;
        choice = choosePlacement(file, layout, block.size());
        // Once a round finds that only a rewrite keeps the layout, the save
        // tries one first; the plan goes on to the best place without it.
        plan.rewriteKeepsLayout = plan.rewriteKeepsLayout || choice.rewriteKeepsLayout;
        if (!choice.placed)
            return PlanOutcome::noRoom;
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
    } else if (placement.aheadOfMoov) {
        // The header write that exposes the new `moov` retires the old one.
        addBlockIntoRegion(plan, placement.offset, placement.regionEnd, placement.mergeHeader, oldMoov.size,
                           finalBlock);
    } else {
        switch (placement.kind) {
            case Placement::Kind::inRun:
                addBlockIntoRegion(plan, placement.offset, placement.regionEnd, placement.mergeHeader, 0,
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
        addBlockIntoRegion(plan, placement.offset, placement.regionEnd, true, 0, finalBlock);
    addCleanup(file, layout, placement, blockSize, plan);
    return PlanOutcome::ready;
}

}  // namespace zel::mp4
