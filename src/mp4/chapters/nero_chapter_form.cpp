#include "mp4/chapters/nero_chapter_form.h"

#include <algorithm>

#include "mp4/chapters/nero_chapters.h"
#include "mp4/items/user_data.h"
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

bool sameNeroChapters(const std::vector<NeroChapter>& a, const std::vector<NeroChapter>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const NeroChapter& x, const NeroChapter& y) {
        return x.start100ns == y.start100ns && x.title == y.title;
    });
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

bool NeroChapterForm::holds(const Mp4File& file, const ChapterList& chapters) {
    const Box* udta = findUserData(file.moov);
    if (!udta)
        return false;
    const Box* chpl = nullptr;
    bool behindVersionlessMeta = false;
    bool versionlessMetaSeen = false;
    for (const Box& box : udta->children) {
        versionlessMetaSeen = versionlessMetaSeen || isVersionlessMeta(box);
        if (!isNeroBox(box))
            continue;
        if (chpl || box.isContainer)
            return false;
        chpl = &box;
        behindVersionlessMeta = versionlessMetaSeen;
    }
    std::vector<NeroChapter> existing;
    std::vector<NeroChapter> wanted;
    if (!chpl || behindVersionlessMeta || !parseNeroChapters(chpl->payload, existing))
        return false;
    parseNeroChapters(buildNeroChapters(chapters), wanted);
    return sameNeroChapters(existing, wanted);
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

void NeroChapterForm::write(Mp4File& file, const ChapterList& chapters, size_t position) {
    Box& udta = ensureUserData(file.moov);
    // Some readers (mutagen) stop reading udta at a version-less QuickTime
    // `meta`, so the list goes before one.
    auto quickTimeMeta = std::find_if(udta.children.begin(), udta.children.end(), isVersionlessMeta);
    position = std::min({position, udta.children.size(), size_t(quickTimeMeta - udta.children.begin())});
    udta.children.insert(udta.children.begin() + long(position),
                         Box::leaf(fourCc("chpl"), buildNeroChapters(chapters)));
}

}  // namespace zel::mp4
