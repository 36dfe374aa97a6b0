// The rewrite: a new file with the media moved behind the new metadata.
#include "mp4/save/rewrite.h"

#include <algorithm>
#include <cerrno>

#include "mp4/boxes/big_endian.h"
#include "mp4/boxes/top_level.h"
#include "mp4/last_status.h"
#include "mp4/save/copy_progress_report.h"
#include "mp4/save/offset_shift.h"
#include "mp4/save/placement.h"
#include "mp4/save/replacement_file.h"
#include "mp4/save/save_layout.h"
#include "mp4/save/stale_space.h"
#include "mp4/save/zero_bytes.h"

namespace zel::mp4 {

namespace {

// Media moved by a multiple of this keeps its blocks aligned, so that a file
// system that shares blocks can clone them instead of copying.
constexpr uint64_t kBlockSize = 4096;
constexpr int kMaxRounds = 4;

uint64_t alignedPadding(uint64_t padding, uint64_t paddingAt, uint64_t mediaWas, uint64_t alignment) {
    // Unsigned wrap-around keeps the remainder right for a backward move too.
    const uint64_t misalign = (paddingAt + padding - mediaWas) % alignment;
    return misalign == 0 ? padding : padding + alignment - misalign;
}

// `otherDead`: the dead bytes the new file keeps besides the padding; the
// wider alignment is taken only while the file stays within its dead space.
uint64_t paddingFor(uint64_t moovSize, uint64_t paddingAt, uint64_t mediaWas, uint64_t otherDead) {
    const uint64_t padding = std::max(kRewritePaddingFloor, moovSize / 8);
    const uint64_t wide = alignedPadding(padding, paddingAt, mediaWas, kCopyAlignment);
    if (wide + otherDead <= deadSpaceBound(moovSize))
        return wide;
    return alignedPadding(padding, paddingAt, mediaWas, kBlockSize);
}

struct NewLayout {
    uint64_t moovAt = 0;  // where the block goes: where the old moov's run began
    uint64_t mediaWas = 0;
    uint64_t mediaEnd = 0;
    int64_t distance = 0;  // how far everything after the old run moves
    uint64_t padding = 0;
};

// What the new file keeps of the old one's boxes: those before the old
// `moov`'s run, in place, and those of the media after it, moved.
enum class Kept { no, before, after };

Kept keptAs(const TopLevelBox& box, const NewLayout& plan) {
    if (box.offset + box.size <= plan.moovAt)
        return Kept::before;
    if (box.offset >= plan.mediaWas && box.offset + box.size <= plan.mediaEnd)
        return Kept::after;
    return Kept::no;
}

// The dead boxes among those the new file keeps.
uint64_t deadBytesKept(const Mp4File& file, const SaveLayout& layout, const NewLayout& plan) {
    uint64_t dead = 0;
    for (size_t i = 0; i < file.topLevel.size(); ++i) {
        const TopLevelBox& box = file.topLevel[i];
        if (keptAs(box, plan) != Kept::no && (layout.deadAfter[i] || isFreeSpaceType(box.type)))
            dead += box.size;
    }
    return dead;
}

bool rewritable(const Mp4File& file, const SaveLayout& layout) {
    for (size_t i = 0; i < file.topLevel.size(); ++i) {
        const TopLevelBox& box = file.topLevel[i];
        // A `sidx` before the `moov` counts its references from its own end,
        // across the moved `moov`.
        if (box.type == fourCc("sidx") && box.offset < layout.moovOffset)
            return false;
        if (box.runsPastEnd && !layout.deadAfter[i])
            return false;
        // More `meta` boxes, whose item locations are not followed.
        if (box.type == fourCc("meco"))
            return false;
    }
    if (holdsOpaqueOffsets(file.moov))
        return false;
    return file.chunksAtOpen.empty() || file.chunksAtOpen.back().end <= file.io->size();
}

// Whether every top-level `meta` the new file keeps can have its item
// locations shifted: one that cannot keeps the media where it is. One that
// cannot be read is no reason to keep the media in place: `readFailed`,
// with errno, and the save fails.
bool itemsMovable(Mp4File& file, const SaveLayout& layout, const NewLayout& plan, bool& readFailed) {
    readFailed = false;
    for (size_t i = 0; i < file.topLevel.size(); ++i) {
        const TopLevelBox& box = file.topLevel[i];
        if (box.type != fourCc("meta") || layout.deadAfter[i] || keptAs(box, plan) == Kept::no)
            continue;
        std::vector<uint8_t> bytes(size_t(box.size));
        errno = 0;
        readFailed = !file.io->readAt(box.offset, bytes.data(), bytes.size());
        if (readFailed || !shiftTopLevelOffsets(bytes, plan.mediaWas, plan.distance, plan.moovAt))
            return false;
    }
    return true;
}

// `size` zeros, as spans of the static buffer.
void appendZeros(std::vector<ByteSpan>& spans, uint64_t size) {
    for (uint64_t done = 0; done < size;) {
        const uint64_t piece = std::min(size - done, kZeroBytesSize);
        spans.push_back({zeroBytes(), piece});
        done += piece;
    }
}

// A retired box among the copied ones becomes `free` space of zeros.
bool clearRetired(ReplacementFile& target, const TopLevelBox& box, uint64_t at) {
    uint8_t header[12] = {};
    writeU32(header, fourCc("free"));
    const uint64_t headerBytes = box.headerSize == 16 ? 12 : 4;
    if (box.headerSize == 16)
        writeU64(header + 4, box.size);
    std::vector<ByteSpan> cleared{{header, headerBytes}};
    appendZeros(cleared, box.size - 4 - headerBytes);
    return target.write(at + 4, cleared);
}

// The media in pieces that end on source offsets aligned to the piece size,
// each reported when done.
bool copyMedia(ReplacementFile& target, uint64_t from, uint64_t to, uint64_t size) {
    const uint64_t each = progressPiece();
    for (uint64_t copied = 0; copied < size;) {
        const uint64_t at = from + copied;
        const uint64_t piece = std::min(size - copied, each - at % each);
        if (!target.copyFromOriginal(at, to + copied, piece))
            return false;
        copied += piece;
        reportCopyProgress(copied, size);
    }
    return true;
}

// The titles of removed chapter tracks that the copy took along (ffmpeg
// interleaves them with the media) become zeros in the new file, which no
// reader sees before it replaces the old one.
bool clearRemovedChapterSamples(const Mp4File& file, const SaveLayout& layout, const NewLayout& plan,
                                ReplacementFile& target) {
    constexpr uint64_t kZerosAtOnce = 64 * 1024;
    for (const ByteRange& range : deadChapterSamples(file, layout, plan.mediaEnd)) {
        const bool moved = range.begin >= plan.mediaWas;
        if (!moved && range.end > plan.moovAt)
            continue;  // in the old `moov`'s run, which the new file does not copy
        const uint64_t at = moved ? range.begin + uint64_t(plan.distance) : range.begin;
        for (uint64_t done = 0; done < range.end - range.begin;) {
            const uint64_t piece = std::min(kZerosAtOnce, range.end - range.begin - done);
            if (!target.write(at + done, zeroBytes(), piece))
                return false;
            done += piece;
        }
    }
    return true;
}

// The block's pieces, where they are held: a cover or a long table is not
// copied into one buffer with the rest of the `moov`.
std::vector<ByteSpan> spansOf(const BuiltBlock& block) {
    std::vector<ByteSpan> spans;
    spans.reserve(block.pieces.size());
    for (const BuiltBlock::Piece& piece : block.pieces)
        spans.push_back(
            {piece.external ? piece.external : block.inlineBytes.data() + piece.inlineAt, piece.size});
    return spans;
}

bool writeNewFile(Mp4File& file, const SaveLayout& layout, const NewLayout& plan, const BuiltBlock& block,
                  ReplacementFile& target) {
    if (plan.moovAt > 0 && !target.copyFromOriginal(0, 0, plan.moovAt))
        return false;
    if (!target.write(plan.moovAt, spansOf(block)))
        return false;
    if (plan.padding > 0) {
        const std::vector<uint8_t> header = freeHeader(plan.padding);
        std::vector<ByteSpan> padding{{header.data(), header.size()}};
        appendZeros(padding, plan.padding - header.size());
        if (!target.write(plan.moovAt + block.size(), padding))
            return false;
    }
    const uint64_t mediaAt = plan.mediaWas + uint64_t(plan.distance);
    if (plan.mediaEnd > plan.mediaWas &&
        !copyMedia(target, plan.mediaWas, mediaAt, plan.mediaEnd - plan.mediaWas))
        return false;
    for (size_t i = 0; i < file.topLevel.size(); ++i) {
        const TopLevelBox& box = file.topLevel[i];
        const Kept kept = keptAs(box, plan);
        if (kept == Kept::no)
            continue;
        const bool after = kept == Kept::after;
        const uint64_t at = after ? box.offset + uint64_t(plan.distance) : box.offset;
        if (layout.deadAfter[i] && !isFreeSpaceType(box.type)) {
            if (!clearRetired(target, box, at))
                return false;
        } else if (holdsFileOffsets(box.type)) {
            // Before the `moov` or after it, the offsets such a box holds
            // point into the moved media.
            std::vector<uint8_t> bytes(size_t(box.size));
            if (!file.io->readAt(box.offset, bytes.data(), bytes.size()) ||
                !shiftTopLevelOffsets(bytes, plan.mediaWas, plan.distance, plan.moovAt) ||
                !target.write(at, bytes.data(), bytes.size()))
                return false;
        }
    }
    return clearRemovedChapterSamples(file, layout, plan, target);
}

// The new file's size and what it copies of the old one.
ReplacementShape shapeOf(const NewLayout& plan, uint64_t blockSize) {
    ReplacementShape shape;
    shape.size = plan.moovAt + blockSize + plan.padding + (plan.mediaEnd - plan.mediaWas);
    shape.copies = {{0, plan.moovAt}, {plan.mediaWas, plan.mediaEnd - plan.mediaWas}};
    return shape;
}

RewriteOutcome refusedFor(ZelMp4Fallback reason) {
    recordFallback(reason);
    return RewriteOutcome::refused;
}

}  // namespace

RewriteOutcome rewriteFile(Mp4File& file, MetadataBlock& builder, const std::function<bool()>& holdReaders) {
    SaveLayout layout;
    if (!analyseLayout(file, file.io->size(), layout) || !rewritable(file, layout))
        return refusedFor(ZelMp4FallbackLayout);
    NewLayout plan;
    plan.moovAt = layout.moovRun.begin;
    plan.mediaWas = layout.moovRun.end;
    plan.mediaEnd = std::max(layout.liveEnd, plan.mediaWas);
    const uint32_t replacedTrack = file.chapterSamples.empty() ? 0 : file.chapterTrackId;

    const uint64_t otherDead = deadBytesKept(file, layout, plan);
    // The `moov` of a rewrite stays before the media: its chapter samples
    // follow it, after the padding, so that later edits grow the `moov` into
    // the padding without moving them.
    const bool samplesAfterMoov = plan.moovAt < layout.firstMedia && plan.moovAt < layout.firstFragment;
    ChunkOffsetShift shift;
    // Its big payloads (a cover, long tables) stay in the tree, which nothing
    // changes from the last build on until the new file is written.
    BuiltBlock block;
    bool stable = false;
    for (int round = 0; round < kMaxRounds && !stable; ++round) {
        shift.restore();
        builder.placeSamplesAfterMoov(samplesAfterMoov, plan.padding);
        if (!shift.apply(file.moov, plan.mediaWas, plan.distance, replacedTrack, plan.moovAt) ||
            !builder.build(file, plan.moovAt, block)) {
            shift.restore();
            return refusedFor(ZelMp4FallbackLayout);
        }
        const uint64_t blockSize = builder.sizeWithoutGap(block.size());
        const uint64_t padding =
            paddingFor(file.moov.size(), plan.moovAt + blockSize, plan.mediaWas, otherDead);
        const int64_t distance = int64_t(plan.moovAt + blockSize + padding) - int64_t(plan.mediaWas);
        stable = distance == plan.distance && padding == plan.padding;
        plan.distance = distance;
        plan.padding = padding;
    }
    // The padding went into the block, between the `moov` and the samples.
    if (builder.sizeWithoutGap(block.size()) != block.size())
        plan.padding = 0;
    bool readFailed = false;
    if (stable && !itemsMovable(file, layout, plan, readFailed)) {
        shift.restore();
        if (readFailed)
            return RewriteOutcome::failed;
        return refusedFor(ZelMp4FallbackLayout);
    }
    ZelMp4Fallback refusal = ZelMp4FallbackLayout;
    std::unique_ptr<ReplacementFile> target =
        stable ? ReplacementFile::create(file.path, file.io->nativeHandle(), shapeOf(plan, block.size()),
                                         refusal)
               : nullptr;
    if (!target) {
        shift.restore();
        return refusedFor(refusal);
    }
    if (!writeNewFile(file, layout, plan, block, *target)) {
        if (target->crashed())
            return RewriteOutcome::failed;
        shift.restore();
        return refusedFor(ZelMp4FallbackWriteFailed);
    }
    switch (target->replaceOriginal(refusal, holdReaders)) {
        case ReplacementFile::Outcome::replaced:
            return RewriteOutcome::replaced;
        case ReplacementFile::Outcome::failed:
            return RewriteOutcome::failed;
        case ReplacementFile::Outcome::moved:
            shift.restore();
            return refusedFor(ZelMp4FallbackMoved);
        case ReplacementFile::Outcome::refused:
            break;
    }
    shift.restore();
    return refusedFor(refusal);
}

}  // namespace zel::mp4
