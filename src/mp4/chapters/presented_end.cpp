#include "mp4/chapters/presented_end.h"

#include <algorithm>

namespace zel::mp4 {

uint64_t presentedMs(const Movie& movie, const TrackInfo& track, bool fragmented) {
    if (fragmented || !movie.hasHeader || !track.hasEditList)
        return 0;
    return movieTimeToMs(track.presentedDuration, movie.header.timeScale);
}

uint64_t presentedEndMs(const Movie& movie, bool fragmented) {
    auto first = std::find_if(movie.tracks.begin(), movie.tracks.end(),
                              [](const TrackInfo& track) { return isMediaHandler(track.handler); });
    return first == movie.tracks.end() ? 0 : presentedMs(movie, *first, fragmented);
}

ChapterList boundedBy(const ChapterList& chapters, uint64_t endMs) {
    if (endMs == 0)
        return chapters;
    ChapterList bounded;
    uint64_t start = 0;
    for (const ChapterMark& chapter : chapters) {
        if (start >= endMs)
            break;
        ChapterMark kept = chapter;
        kept.durationMs = std::min(chapter.durationMs, endMs - start);
        start += kept.durationMs;
        bounded.push_back(std::move(kept));
    }
    return bounded;
}

}  // namespace zel::mp4
