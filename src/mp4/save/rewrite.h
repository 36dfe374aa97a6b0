// The save of last resort: a complete new file with the new `moov` where the
// old one stood, padding after it for later edits, and the media moved by
// the kernel behind it, every absolute offset fixed.
#pragma once

#include <functional>

#include "mp4/mp4_file.h"
#include "mp4/save/metadata_block.h"

namespace zel::mp4 {

// After a rewrite, a `free` box of at least this size (or an eighth of the
// `moov`) follows the new `moov`, so that ordinary edits fit in place.
constexpr uint64_t kRewritePaddingFloor = 16 * 1024;

enum class RewriteOutcome {
    replaced,  // the new file stands under the original's name, durably
    refused,   // nothing changed; file.moov is as it was
    failed     // errno says why: the new file stands but may not be durable, or the
               // original could not be read (nothing changed)
};

// The original is only read until the rename; `holdReaders` is called right
// before it (see ReplacementFile::replaceOriginal).
RewriteOutcome rewriteFile(Mp4File& file, MetadataBlock& builder, const std::function<bool()>& holdReaders);

}  // namespace zel::mp4
