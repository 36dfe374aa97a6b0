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

size_t NeroChapterForm::remove(Mp4File& file) {
    Box* udta = findUserData(file.moov);
    if (!udta)
        return SIZE_MAX;
    std::vector<Box>& children = udta->children;
    auto first = std::find_if(children.begin(), children.end(), isNeroBox);
    size_t position = size_t(first - children.begin());
    children.erase(std::remove_if(children.begin(), children.end(), isNeroBox), children.end());
    return position;
}

void NeroChapterForm::write(Mp4File& file, std::vector<uint8_t> body, size_t position) {
    Box& udta = ensureUserData(file.moov);
    // Some readers (mutagen) stop reading udta at a version-less QuickTime
    // `meta`, so the list goes before one.
    auto quickTimeMeta = std::find_if(udta.children.begin(), udta.children.end(), isVersionlessMeta);
    position = std::min({position, udta.children.size(), size_t(quickTimeMeta - udta.children.begin())});
    udta.children.insert(udta.children.begin() + long(position), Box::leaf(fourCc("chpl"), std::move(body)));
}

bool NeroChapterForm::apply(Mp4File& file, const NeroChapterPlan& plan) {
    if (!plan.replace)
        return false;
    const Box* udta = findUserData(file.moov);
    const size_t childrenBefore = udta ? udta->children.size() : 0;
    const size_t position = remove(file);
    const bool removedAny = udta && udta->children.size() != childrenBefore;
    if (plan.write)
        write(file, plan.body, position);
    return removedAny || plan.write;
}

}  // namespace zel::mp4
