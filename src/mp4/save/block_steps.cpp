// Steps that write a hidden block and expose it.
#include "mp4/save/block_steps.h"

#include <algorithm>

#include "mp4/boxes/big_endian.h"
#include "mp4/save/plan_steps.h"

namespace zel::mp4 {

namespace {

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

}  // namespace

HiddenBlock hide(BuiltBlock block) {
    HiddenBlock hidden;
    std::vector<uint8_t>& first = block.inlineBytes;
    hidden.header.assign(first.begin(), first.begin() + 8);
    const std::vector<uint8_t> cover = freeHeader(block.size());
    std::copy(cover.begin(), cover.end(), first.begin());
    hidden.bytes = std::make_shared<const BuiltBlock>(std::move(block));
    return hidden;
}

void addBlockIntoRegion(SavePlan& plan, uint64_t offset, uint64_t regionEnd, bool mergeHeader,
                        uint64_t coveredAfter, const HiddenBlock& block) {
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
        addWrite(plan, offset + size, freeHeader(length - size + coveredAfter));
    // Orders the body, and the `free` box after it, before the header that
    // makes the block live.
    addSync(plan);
    addWrite(plan, offset, block.header, freeHeader(length));
    // Orders the live header before the old `moov` is retired.
    addSync(plan);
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

std::vector<uint8_t> moovHeaderOnDisk(const TopLevelBox& moov) {
    std::vector<uint8_t> header;
    appendU32(header, moov.headerSize == 16 ? 1 : uint32_t(moov.size));
    appendU32(header, fourCc("moov"));
    return header;
}

}  // namespace zel::mp4
