// Building a QuickTime chapter track: a disabled `text` track with one
// sample per chapter (u16 title length, the title, an `encd` box), time
// scale 1000, all samples in one chunk.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/chapters/chapter_list.h"

namespace zel::mp4 {

struct ChapterTrack {
    Box trak;
    // The sample bytes, in order. The `stco` entry of the one chunk is the
    // offset 0 relative to these bytes; the save makes it absolute.
    std::vector<uint8_t> samples;
    uint64_t durationMs = 0;  // the track's length; each chapter at most UINT32_MAX ms
};

// Titles at most kMaxChapterTitleBytes. movieDuration: the track's length
// in the movie's time scale, for `tkhd`. creationTime: seconds since
// 1904-01-01, as `tkhd` and `mdhd` store it.
ChapterTrack buildChapterTrack(const ChapterList& chapters, uint32_t trackId, uint64_t movieDuration,
                               uint64_t creationTime);

// Seconds since 1904-01-01 now.
uint64_t currentMp4Time();

}  // namespace zel::mp4
