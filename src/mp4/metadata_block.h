// The bytes a save places in one region: an `mdat` holding the chapter
// samples (when there are any) followed by the new `moov`.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4_file.h"

namespace zel::mp4 {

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

    bool hasChapterSamples() const { return chapterOffsetBox_ != nullptr; }

private:
    Box* chapterOffsetBox_ = nullptr;
    std::vector<uint8_t> versionAndFlags_;
    std::vector<uint64_t> relativeOffsets_;
};

}  // namespace zel::mp4
