// The Nero chapter list, `moov/udta/chpl`: version 1, 3 bytes of flags, one
// reserved byte, a u32 chapter count (common readers take only its last
// byte), then per chapter a u64 start in 100 ns units, a u8 title length and
// the title bytes. Version 0 has no reserved byte and a u8 count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mp4/chapters/chapter_list.h"

namespace zel::mp4 {

struct NeroChapter {
    uint64_t start100ns = 0;
    std::string title;
};

// Writes at most this many chapters, each title at most this many bytes.
constexpr size_t kMaxNeroChapters = 255;
constexpr size_t kMaxNeroTitleBytes = 255;

// Parses a `chpl` body. A count larger than the entries that fit in the
// body yields the entries that do fit. False for an unknown version or a
// body too short for its header.
bool parseNeroChapters(const uint8_t* body, size_t size, std::vector<NeroChapter>& chapters);
template <typename Bytes>
bool parseNeroChapters(const Bytes& body, std::vector<NeroChapter>& chapters) {
    return parseNeroChapters(body.data(), body.size(), chapters);
}

// Turns starts into durations in ms from time 0: the first chapter begins at
// 0 whatever its stored start, each lasts until the next start (0 when the
// next starts earlier), the last until movieDurationMs (0 when that is
// before its start).
ChapterList neroChaptersToList(const std::vector<NeroChapter>& chapters, uint64_t movieDurationMs);

// A version 1 `chpl` body for the first kMaxNeroChapters chapters; each
// starts where the durations before it end, titles cut at a UTF-8 boundary.
std::vector<uint8_t> buildNeroChapters(const ChapterList& chapters);

}  // namespace zel::mp4
