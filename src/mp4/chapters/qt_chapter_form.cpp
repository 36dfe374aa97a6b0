#include "mp4/chapters/qt_chapter_form.h"

#include <algorithm>

#include "mp4/chapters/chapter_text.h"
#include "mp4/chapters/chapter_track_reader.h"
#include "mp4/chapters/chapter_track_writer.h"
#include "mp4/movie/trak_edits.h"
#include "mp4/tracks/chunk_extents.h"

namespace zel::mp4 {

namespace {

// The chapters as a new chapter track stores them: titles cut to the longest
// a sample holds, each duration at most a 32-bit sample delta.
ChapterList asStoredInTrack(const ChapterList& chapters) {
    ChapterList stored;
    stored.reserve(chapters.size());
    for (const ChapterMark& chapter : chapters) {
        stored.push_back({cutAtUtf8Boundary(chapter.title, kMaxChapterTitleBytes),
                          std::min<uint64_t>(chapter.durationMs, UINT32_MAX)});
    }
    return stored;
}

bool sameChapters(const ChapterList& a, const ChapterList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ChapterMark& x, const ChapterMark& y) {
        return x.title == y.title && x.durationMs == y.durationMs;
    });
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

// The replaced chapter track's ID when no `trak` took it meanwhile; else an
// ID that no `trak` uses and that mvhd's next track ID allows.
uint32_t newChapterTrackId(const Movie& movie, uint32_t replacedId) {
    if (replacedId != 0 && !movie.hasTrakWithId(replacedId))
        return replacedId;
    uint32_t highest = movie.highestTrakId();
    if (highest == UINT32_MAX)
        return 0;
    uint32_t id = highest + 1;
    // UINT32_MAX in mvhd says no ID is known to be free; one past the
    // highest in use then serves.
    uint32_t nextTrackId = movie.header.nextTrackId;
    if (nextTrackId != UINT32_MAX && nextTrackId > id)
        id = nextTrackId;
    return id;
}

// A removed chapter track's titles stay in the file where its chunks lie
// until the save zeroes them. A track this handle added has its samples
// queued for the save, not on disk; a table that does not read gives nothing.
void rememberChunksOnDisk(Mp4File& file, const TrackInfo& track) {
    if (!file.writable || track.id == file.chapterTrackId)
        return;
    const Box* stbl = trakOf(file.moov, track).find({fourCc("mdia"), fourCc("minf"), fourCc("stbl")});
    std::vector<ByteRange> chunks;
    if (stbl && stbl->isContainer && appendChunkRanges(*stbl, chunks))
        file.removedChapterChunks.insert(file.removedChapterChunks.end(), chunks.begin(), chunks.end());
}

}  // namespace

bool QtChapterForm::read(Mp4File& file, ChapterList& chapters) {
    return readQtChapters(file, chapters);
}

bool QtChapterForm::holds(Mp4File& file, const ChapterList& chapters) {
    const Movie& movie = file.movie;
    const ChapterLinks& links = movie.chapters;
    if (!links.chapterTrack || links.referrers.empty() || links.listsAnotherTextTrack)
        return false;
    const uint32_t chapterTrackId = movie.tracks[*links.chapterTrack].id;
    for (size_t referrer : links.referrers) {
        const std::vector<uint32_t>& ids = movie.tracks[referrer].chapterReferences;
        if (std::find(ids.begin(), ids.end(), chapterTrackId) == ids.end())
            return false;
    }
    ChapterList existing;
    return read(file, existing) && sameChapters(existing, asStoredInTrack(chapters));
}

uint32_t QtChapterForm::remove(Mp4File& file) {
    Movie& movie = file.movie;
    const ChapterLinks& links = movie.chapters;
    const uint32_t readersTrackId = links.chapterTrack ? movie.tracks[*links.chapterTrack].id : 0;
    std::vector<uint32_t> removed;
    std::vector<size_t> ordinals;
    for (size_t listed : links.listedTextTracks) {
        const TrackInfo& track = movie.tracks[listed];
        removed.push_back(track.id);
        ordinals.push_back(track.trakOrdinal);
        rememberChunksOnDisk(file, track);
    }
    removeTraks(file.moov, movie, ordinals);

    if (std::find(removed.begin(), removed.end(), file.chapterTrackId) != removed.end()) {
        file.chapterSamples.clear();
        file.chapterTrackId = 0;
    }
    // The chapter track may go and come back: the ID of the one readers
    // took, else of the first removed, is kept.
    if (readersTrackId != 0 && std::find(removed.begin(), removed.end(), readersTrackId) != removed.end())
        return readersTrackId;
    return removed.empty() ? 0 : removed.front();
}

bool QtChapterForm::write(Mp4File& file, const ChapterList& chapters, uint32_t replacedId,
                          bool keepMovieLength) {
    Movie& movie = file.movie;
    if (isInitSegment(file) || !movie.hasHeader)
        return false;
    std::vector<size_t> referrers;
    for (size_t referrer : movie.chapters.referrers) referrers.push_back(movie.tracks[referrer].trakOrdinal);
    if (referrers.empty())
        return false;
    uint32_t id = newChapterTrackId(movie, replacedId);
    if (id == 0)
        return false;
    const MovieHeader header = movie.header;
    ChapterTrack track = buildChapterTrack(chapters, id, header.timeScale, currentMp4Time());
    uint64_t trackLength = msToMovieTime(track.durationMs, header.timeScale);
    uint64_t movieDuration = keepMovieLength ? header.duration : std::max(header.duration, trackLength);
    uint32_t nextTrackId = id == UINT32_MAX ? id : std::max(header.nextTrackId, id + 1);
    addTrak(file.moov, movie, {std::move(track.trak), id, std::move(referrers), movieDuration, nextTrackId});
    file.chapterSamples = std::move(track.samples);
    file.chapterTrackId = id;
    return true;
}

}  // namespace zel::mp4
