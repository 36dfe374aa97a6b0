// The bytes a save places in one region: an `mdat` holding the chapter
// samples (when there are any) followed by the new `moov`.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4_file.h"

namespace zel::mp4 {

// Bytes that turn a block built for one offset into the block for another:
// the chapter track's chunk offsets, at `at` in the block.
struct BlockPatch {
    uint64_t at = 0;
    std::vector<uint8_t> bytes;  // empty: the blocks are the same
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
