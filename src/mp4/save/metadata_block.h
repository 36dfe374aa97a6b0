// The bytes a save places in one region: the new `moov` and, when there are
// chapter samples, an `mdat` holding them, before the `moov` or after it.
// A `moov` that stands before all media goes first, so that the file keeps
// its `moov` before every `mdat` (what streaming readers look for).
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/mp4_file.h"

namespace zel::mp4 {

// Bytes that turn a block built for one offset into the block for another:
// the chapter track's chunk offsets, at `at` in the block.
struct BlockPatch {
    uint64_t at = 0;
    std::vector<uint8_t> bytes;  // empty: the blocks are the same
};

// A block as the save writes it: its small boxes serialised in one buffer,
// its big leaf payloads (a cover, long sample tables) left where the tree
// holds them, so that the block costs little memory beyond the tree. Valid
// while the tree is not changed.
struct BuiltBlock {
    struct Piece {
        uint64_t at = 0;  // where it starts in the block
        uint64_t size = 0;
        const uint8_t* external = nullptr;  // null: inlineBytes from inlineAt
        uint64_t inlineAt = 0;
    };
    std::vector<uint8_t> inlineBytes;
    std::vector<Piece> pieces;  // in block order, none empty

    uint64_t size() const { return pieces.empty() ? 0 : pieces.back().at + pieces.back().size; }
    // The bytes at `at`, and how many follow them in the same piece.
    const uint8_t* bytesAt(uint64_t at, uint64_t& runLength) const;
    // The whole block in one buffer.
    std::vector<uint8_t> joined() const;
};

class MetadataBlock {
public:
    // Takes the chapter track's relative chunk offsets out of `file`; false
    // when chapter samples are pending but that track or its `stco` is missing
    // or malformed.
    bool prepare(Mp4File& file);

    // Where the chapter samples go in the blocks built from now on: after
    // the `moov`, or (by default) before it. After it, a `free` box of `gap`
    // bytes (0, or at least 8) may stand between them, so that a later save
    // grows the `moov` into it without moving the samples.
    void placeSamplesAfterMoov(bool after, uint64_t gap = 0) {
        samplesAfterMoov_ = after;
        gap_ = after ? gap : 0;
    }
    // The block's size without the gap.
    uint64_t sizeWithoutGap(uint64_t blockSize) const { return blockSize - gap(); }

    // Builds the block for a region starting at `offset`: the chapter track's
    // chunk offsets become absolute (as `co64` when one needs 64 bits), and
    // every `saio` offset into the `moov` points at the same bytes in the new
    // one. Leaves file.moov in that form. False when a `saio` cannot be
    // re-pointed.
    bool build(Mp4File& file, uint64_t offset, std::vector<uint8_t>& block);
    // The same block, with its big leaf payloads left in the tree.
    bool build(Mp4File& file, uint64_t offset, BuiltBlock& block);

    // For a block last built by build(): the patch that makes it the block
    // for `offset`, and the chapter track of file.moov left in that form, so
    // that a save needing both holds one block. False when the two differ in
    // size (one needs 64-bit offsets) or more than the chapter offsets
    // differ (re-pointed `saio` offsets): build the final block then.
    bool patchFor(Mp4File& file, uint64_t offset, BlockPatch& patch);

    bool hasChapterSamples() const { return chapterOffsetBox_ != nullptr; }

private:
    // Writes the chapter offsets for samples at payloadStart; `wide` is set
    // when they need 64 bits, and a table once wide stays so.
    void setChunkOffsets(uint64_t payloadStart, bool& wide);
    bool layOut(Mp4File& file, uint64_t offset);
    uint64_t mdatSize(const Mp4File& file) const;
    void appendSamples(const Mp4File& file, std::vector<uint8_t>& block) const;

    uint64_t gap() const { return chapterOffsetBox_ ? gap_ : 0; }

    bool samplesAfterMoov_ = false;
    uint64_t gap_ = 0;

    Box* chapterOffsetBox_ = nullptr;
    std::vector<uint8_t> versionAndFlags_;
    std::vector<uint64_t> relativeOffsets_;
};

}  // namespace zel::mp4
