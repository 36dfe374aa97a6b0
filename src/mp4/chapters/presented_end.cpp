/*
 * Works out where the presented part of a movie ends and trims chapter lists to it. The value 0
 * carries "no bound" from the length functions through to boundBy, which then changes nothing.
 */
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

void boundBy(ChapterList& chapters, uint64_t endMs) {
    if (endMs == 0)
        return;
    uint64_t start = 0;
    size_t kept = 0;
    for (; kept < chapters.size() && start < endMs; ++kept) {
        ChapterMark& chapter = chapters[kept];
        // The loop condition keeps endMs - start above 0. Three chapters of 5000 with endMs 8000
        // become 5000 and 3000; the third is erased.
        chapter.durationMs = std::min(chapter.durationMs, endMs - start);
        start += chapter.durationMs;
    }
    chapters.erase(chapters.begin() + ptrdiff_t(kept), chapters.end());
}

}  // namespace zel::mp4
