// The bytes a save places in one region: an `mdat` holding the chapter
// samples (when there are any) followed by the new `moov`.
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

    // Builds the block for a region starting at `offset`: the chapter track's
    // chunk offsets become absolute (as `co64` when one needs 64 bits).
    // Leaves the chapter track of file.moov in that form.
    bool build(Mp4File& file, uint64_t offset, std::vector<uint8_t>& block);
    // The same block, with its big leaf payloads left in the tree.
    bool build(Mp4File& file, uint64_t offset, BuiltBlock& block);

    // For a block last built by build(): the patch that makes it the block
    // for `offset`, and the chapter track of file.moov left in that form, so
    // that a save needing both holds one block. False when the two differ in
    // size (one needs 64-bit offsets); file.moov is then as build() leaves it
    // for `offset`.
    bool patchFor(Mp4File& file, uint64_t offset, BlockPatch& patch);

    bool hasChapterSamples() const { return chapterOffsetBox_ != nullptr; }

private:
    void setChunkOffsets(uint64_t offset);

    Box* chapterOffsetBox_ = nullptr;
    std::vector<uint8_t> versionAndFlags_;
    std::vector<uint64_t> relativeOffsets_;
};

}  // namespace zel::mp4
