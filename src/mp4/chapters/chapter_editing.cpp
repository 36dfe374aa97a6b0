#include "mp4/chapters/chapter_editing.h"

#include <algorithm>

#include "mp4/chapters/chapter_matching.h"
#include "mp4/chapters/chapter_movie_header.h"
#include "mp4/chapters/chapter_references.h"
#include "mp4/chapters/chapter_track_reader.h"
#include "mp4/chapters/chapter_track_writer.h"
#include "mp4/chapters/nero_chapters.h"
#include "mp4/items/user_data.h"
#include "mp4/tracks/tracks.h"

namespace zel::mp4 {

namespace {

bool includesQt(MP4ChapterType kind) {
    return kind == MP4ChapterTypeAny || kind == MP4ChapterTypeQt;
}
bool includesNero(MP4ChapterType kind) {
    return kind == MP4ChapterTypeAny || kind == MP4ChapterTypeNero;
}

// The movie's length in ms: `mvhd`'s, or in a fragmented file, whose `mvhd`
// may say 0, that of its longest track.
uint64_t movieLengthMs(Mp4File& file) {
    MovieHeader movie;
    uint64_t length = readMovieHeader(file.moov, movie) ? movieTimeToMs(movie.duration, movie.timeScale) : 0;
    if (file.fragmented) {
        for (const TrackInfo& track : queriedTracks(file))
            length = std::max(length, movieTimeToMs(track.duration, track.timeScale));
    }
    return length;
}

bool readNeroChapters(Mp4File& file, ChapterList& chapters) {
    const Box* chpl = file.moov.find({fourCc("udta"), fourCc("chpl")});
    std::vector<NeroChapter> nero;
    if (!chpl || chpl->isContainer || !parseNeroChapters(chpl->payload, nero) || nero.empty())
        return false;
    chapters = neroChaptersToList(nero, movieLengthMs(file));
    return true;
}

// Removes every `chpl` of moov/udta; returns where the first one stood
// (the end of udta's children when there was none).
size_t removeNeroChapters(Box& udta) {
    std::vector<Box>& children = udta.children;
    auto first =
        std::find_if(children.begin(), children.end(), [](const Box& c) { return c.type == fourCc("chpl"); });
    size_t position = size_t(first - children.begin());
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](const Box& c) { return c.type == fourCc("chpl"); }),
                   children.end());
    return position;
}

void writeNeroChapters(Box& moov, const ChapterList& chapters, size_t position) {
    Box& udta = ensureUserData(moov);
    // Some readers (mutagen) stop reading udta at a version-less QuickTime
    // `meta`, so the list goes before one.
    auto quickTimeMeta = std::find_if(udta.children.begin(), udta.children.end(), isVersionlessMeta);
    position = std::min({position, udta.children.size(), size_t(quickTimeMeta - udta.children.begin())});
    udta.children.insert(udta.children.begin() + long(position),
                         Box::leaf(fourCc("chpl"), buildNeroChapters(chapters)));
}

bool trackIdInUse(const Box& moov, uint32_t id) {
    return std::any_of(moov.children.begin(), moov.children.end(), [id](const Box& box) {
        return box.type == fourCc("trak") && box.isContainer && trakTrackId(box) == id;
    });
}

// The replaced chapter track's ID when no `trak` took it meanwhile; else an
// ID that no `trak` uses and that mvhd's next track ID allows.
uint32_t chapterTrackId(const Box& moov, uint32_t replacedId, uint32_t nextTrackId) {
    if (replacedId != 0 && !trackIdInUse(moov, replacedId))
        return replacedId;
    uint32_t highest = 0;
    for (const Box& box : moov.children) {
        if (box.type == fourCc("trak") && box.isContainer)
            highest = std::max(highest, trakTrackId(box));
    }
    if (highest == UINT32_MAX)
        return 0;
    uint32_t id = highest + 1;
    // UINT32_MAX in mvhd says no ID is known to be free; one past the
    // highest in use then serves.
    if (nextTrackId != UINT32_MAX && nextTrackId > id)
        id = nextTrackId;
    return id;
}

// A DASH or CMAF initialization segment: `mvex` in the `moov`, and no
// fragment or `mdat` in the file. It holds no media, and a chapter track's
// samples would give it an `mdat` that no segment player expects there.
bool isInitSegment(const Mp4File& file) {
    if (!file.moov.child(fourCc("mvex")))
        return false;
    return std::none_of(file.topLevel.begin(), file.topLevel.end(), [](const TopLevelBox& box) {
        return box.type == fourCc("moof") || box.type == fourCc("mdat");
    });
}

bool writeQtChapters(Mp4File& file, const ChapterList& chapters, uint32_t replacedId) {
    if (isInitSegment(file))
        return false;
    std::vector<TrackInfo> tracks = usableTracks(file.moov);
    std::vector<const TrackInfo*> referrers = chapterReferrers(tracks);
    MovieHeader movie;
    if (referrers.empty() || !readMovieHeader(file.moov, movie))
        return false;
    uint32_t id = chapterTrackId(file.moov, replacedId, movie.nextTrackId);
    if (id == 0)
        return false;
    ChapterTrack track = buildChapterTrack(chapters, id, movie.timeScale, currentMp4Time());
    // Referenced first: adding the trak moves the boxes the referrers point into.
    for (const TrackInfo* referrer : referrers) addChapterReference(*referrer->trak, id);
    std::vector<Box>& children = file.moov.children;
    auto lastTrak = std::find_if(children.rbegin(), children.rend(),
                                 [](const Box& c) { return c.type == fourCc("trak"); });
    children.insert(lastTrak.base(), std::move(track.trak));
    uint64_t trackLength = msToMovieTime(track.durationMs, movie.timeScale);
    uint32_t nextTrackId = id == UINT32_MAX ? id : std::max(movie.nextTrackId, id + 1);
    writeMovieHeader(file.moov, std::max(movie.duration, trackLength), nextTrackId);
    file.chapterSamples = std::move(track.samples);
    file.chapterTrackId = id;
    return true;
}

// The ID of the chapter track readers take, else of the first removed one.
uint32_t replacedChapterTrackId(const std::vector<uint32_t>& removed, uint32_t readersTrackId) {
    if (readersTrackId != 0 && std::find(removed.begin(), removed.end(), readersTrackId) != removed.end())
        return readersTrackId;
    return removed.empty() ? 0 : removed.front();
}

}  // namespace

MP4ChapterType getChapters(Mp4File& file, MP4ChapterType kind, ChapterList& chapters) {
    chapters.clear();
    if (includesQt(kind) && readQtChapters(file, chapters))
        return MP4ChapterTypeQt;
    // A chapter track that could not be read is no reason to show the
    // other list as if it were the file's.
    if (file.failedRead != ZelMp4StatusOk)
        return MP4ChapterTypeNone;
    if (includesNero(kind) && readNeroChapters(file, chapters))
        return MP4ChapterTypeNero;
    chapters.clear();
    return MP4ChapterTypeNone;
}

MP4ChapterType setChapters(Mp4File& file, MP4ChapterType kind, const ChapterList& chapters) {
    if (!includesQt(kind) && !includesNero(kind))
        return MP4ChapterTypeNone;
    // A form that already holds this very list stays as it is: setting the
    // same list again writes nothing.
    const bool qtKept = includesQt(kind) && !chapters.empty() && qtChaptersMatch(file, chapters);
    const bool neroKept = includesNero(kind) && !chapters.empty() && neroChaptersMatch(file.moov, chapters);
    uint64_t sizeBefore = file.moov.size();
    size_t neroPosition = SIZE_MAX;
    if (includesNero(kind) && !neroKept) {
        if (Box* udta = findUserData(file.moov))
            neroPosition = removeNeroChapters(*udta);
    }
    uint32_t replacedId = 0;
    if (includesQt(kind) && !qtKept) {
        // The chapter track may go and come back: its ID is kept.
        file.queriedTracksValid = false;
        std::vector<TrackInfo> tracks = usableTracks(file.moov);
        const TrackInfo* readersTrack = findChapterTrack(tracks);
        const uint32_t readersTrackId = readersTrack ? readersTrack->id : 0;
        std::vector<uint32_t> removed = removeQtChapterTracks(file.moov);
        if (std::find(removed.begin(), removed.end(), file.chapterTrackId) != removed.end()) {
            file.chapterSamples.clear();
            file.chapterTrackId = 0;
        }
        replacedId = replacedChapterTrackId(removed, readersTrackId);
    }
    // Removing anything makes `moov` smaller.
    if (file.moov.size() != sizeBefore)
        file.modified = true;
    if (chapters.empty())
        return MP4ChapterTypeNone;

    bool wroteQt = false;
    if (includesQt(kind) && !qtKept) {
        wroteQt = writeQtChapters(file, chapters, replacedId);
        file.modified = file.modified || wroteQt;
    }
    if (includesNero(kind) && !neroKept) {
        writeNeroChapters(file.moov, chapters, neroPosition);
        file.modified = true;
    }
    const bool hasQt = qtKept || wroteQt;
    const bool hasNero = includesNero(kind);
    if (hasQt && hasNero)
        return MP4ChapterTypeAny;
    return hasQt ? MP4ChapterTypeQt : hasNero ? MP4ChapterTypeNero : MP4ChapterTypeNone;
}

}  // namespace zel::mp4
