// After a tag command: does the file show what its edits must have left?
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tag_request.h"

namespace zel::tool {

// What a request leaves in the file when the write succeeds, as far as it is
// determined exactly: text items (by report name), compilation and gapless,
// the tempo, the genre, the first cover as the first artwork and the last added one as the last, and the
// chapter starts as the reader reports them.
struct ExpectedEdits {
    std::map<std::string, std::string> texts;
    std::optional<uint8_t> compilation;
    std::optional<uint8_t> gapless;
    std::optional<uint16_t> tempo;
    std::optional<uint16_t> genreType;
    std::optional<std::string> genre;
    // imageFingerprint of the image that is the first artwork, and of the
    // last added one, which is the last.
    std::optional<uint64_t> firstCoverFingerprint;
    std::optional<uint64_t> lastAddedCoverFingerprint;
    std::vector<uint32_t> chapterStarts;  // ms; empty when no chapter is written
};

// Taken from the request and the file before the edit: a cover image may be
// the edited file itself, and chapters are fitted to its track as it was.
ExpectedEdits expectEdits(const TagRequest& request, const std::string& path);

// The length in ms of the first video or audio track, the one chapters are
// fitted to; absent for a file without one or that does not open.
std::optional<uint64_t> mediaLengthMs(const std::string& path);

// At least how many bytes the request adds to a file.
uint64_t estimateAddedBytes(const TagRequest& request);

// The exports report no failed write (a full disk, a size limit): the file
// then keeps its old items. So the file is read back after the edit; answers
// what is missing, or nothing when all of it is there.
std::optional<std::string> findUnwrittenEdit(const ExpectedEdits& expected, const std::string& path);

}  // namespace zel::tool
