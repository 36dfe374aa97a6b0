#include "mp4/chapters/chapter_facts.h"

#include <algorithm>

#include "mp4/chapters/chapter_track_reader.h"
#include "mp4/items/user_data.h"

namespace zel::mp4 {

namespace {

bool isInitSegment(const Mp4File& file) {
    if (!file.moov.child(fourCc("mvex")))
        return false;
    return std::none_of(file.topLevel.begin(), file.topLevel.end(), [](const TopLevelBox& box) {
        return box.type == fourCc("moof") || box.type == fourCc("mdat");
    });
}

// The chapter track is the only text track a `chap` names, and each track
// that would refer to a new chapter track refers to it.
bool soleChapterTrack(const Movie& movie) {
    const ChapterLinks& links = movie.chapters;
    if (!links.chapterTrack || links.referrers.empty() || links.listsAnotherTextTrack)
        return false;
    const uint32_t chapterTrackId = movie.tracks[*links.chapterTrack].id;
    return std::all_of(links.referrers.begin(), links.referrers.end(), [&](size_t referrer) {
        const std::vector<uint32_t>& ids = movie.tracks[referrer].chapterReferences;
        return std::find(ids.begin(), ids.end(), chapterTrackId) != ids.end();
    });
}

// What the movie says of the QuickTime form, its list left unread.
QtChapterFacts qtFacts(const Mp4File& file) {
    QtChapterFacts facts;
    const Movie& movie = file.movie;
    const ChapterLinks& links = movie.chapters;
    for (size_t listed : links.listedTextTracks) {
        facts.listedOrdinals.push_back(movie.tracks[listed].trakOrdinal);
        facts.listedIds.push_back(movie.tracks[listed].id);
    }
    facts.readersTrackId = links.chapterTrack ? movie.tracks[*links.chapterTrack].id : 0;
    for (size_t referrer : links.referrersOnceReplaced)
        facts.referrerOrdinals.push_back(movie.tracks[referrer].trakOrdinal);
    for (const TrakEntry& trak : movie.traks) facts.trakIds.push_back(trak.id);
    facts.hasMovieHeader = movie.hasHeader;
    facts.movieHeader = movie.header;
    facts.initSegment = isInitSegment(file);
    return facts;
}

}  // namespace

bool includesQt(MP4ChapterType kind) {
    return kind == MP4ChapterTypeAny || kind == MP4ChapterTypeQt;
}
bool includesNero(MP4ChapterType kind) {
    return kind == MP4ChapterTypeAny || kind == MP4ChapterTypeNero;
}

ChapterFacts readChapterFacts(Mp4File& file, MP4ChapterType kind, bool listGiven) {
    ChapterFacts facts;
    // Chapters end where the media is shown to end, so that a chapter list
    // never makes the file longer.
    facts.endMs = file.fragmented ? 0 : file.movie.presentedEndMs;
    if (includesQt(kind)) {
        facts.qt = qtFacts(file);
        ChapterList list;
        if (listGiven && soleChapterTrack(file.movie) && readQtChapters(file, list))
            facts.qt.soleList = std::move(list);
    }
    if (!includesNero(kind) || !listGiven)
        return facts;
    // One `chpl`, not behind a version-less `meta`: some readers (mutagen)
    // stop reading udta at one.
    const Box* udta = findUserData(file.moov);
    if (!udta)
        return facts;
    const Box* chpl = nullptr;
    bool versionlessMetaSeen = false;
    for (const Box& box : udta->children) {
        versionlessMetaSeen = versionlessMetaSeen || isVersionlessMeta(box);
        if (box.type != fourCc("chpl"))
            continue;
        if (chpl || box.isContainer || versionlessMetaSeen)
            return facts;
        chpl = &box;
    }
    std::vector<NeroChapter> existing;
    if (chpl && parseNeroChapters(chpl->payload, existing))
        facts.nero.soleList = std::move(existing);
    return facts;
}

}  // namespace zel::mp4
