#include "mp4/chapters/nero_chapter_form.h"

#include <algorithm>

#include "mp4/chapters/nero_chapters.h"
#include "mp4/items/user_data.h"
#include "mp4/movie/media_time.h"
#include "mp4/tracks/track_lengths.h"

namespace zel::mp4 {

namespace {

// The movie's length in ms: `mvhd`'s, or in a fragmented file, whose `mvhd`
// may say 0, that of its longest track.
uint64_t movieLengthMs(Mp4File& file) {
    const Movie& movie = movieWithLengths(file);
    uint64_t length = movie.hasHeader ? movieTimeToMs(movie.header.duration, movie.header.timeScale) : 0;
    if (file.fragmented) {
        for (const TrackInfo& track : movie.tracks)
            length = std::max(length, movieTimeToMs(track.duration, track.timeScale));
    }
    return length;
}

bool isNeroBox(const Box& box) {
    return box.type == fourCc("chpl");
}

}  // namespace

bool NeroChapterForm::read(Mp4File& file, ChapterList& chapters) {
    const Box* chpl = file.moov.find({fourCc("udta"), fourCc("chpl")});
    std::vector<NeroChapter> nero;
    if (!chpl || chpl->isContainer || !parseNeroChapters(chpl->payload, nero) || nero.empty())
        return false;
    chapters = neroChaptersToList(nero, movieLengthMs(file));
    return true;
}

bool NeroChapterForm::apply(Mp4File& file, const NeroChapterPlan& plan) {
    if (!plan.replace)
        return false;
    // Every `chpl` goes; a new one takes the place of the first.
    size_t position = SIZE_MAX;
    bool removedAny = false;
    if (Box* udta = findUserData(file.moov)) {
        std::vector<Box>& children = udta->children;
        position = size_t(std::find_if(children.begin(), children.end(), isNeroBox) - children.begin());
        const auto kept = std::remove_if(children.begin(), children.end(), isNeroBox);
        removedAny = kept != children.end();
        children.erase(kept, children.end());
    }
    if (!plan.write)
        return removedAny;
    Box& udta = ensureUserData(file.moov);
    // Some readers (mutagen) stop reading udta at a version-less QuickTime
    // `meta`, so the list goes before one.
    auto quickTimeMeta = std::find_if(udta.children.begin(), udta.children.end(), isVersionlessMeta);
    position = std::min({position, udta.children.size(), size_t(quickTimeMeta - udta.children.begin())});
    udta.children.insert(udta.children.begin() + long(position), Box::leaf(fourCc("chpl"), plan.body));
    return true;
}

}  // namespace zel::mp4
