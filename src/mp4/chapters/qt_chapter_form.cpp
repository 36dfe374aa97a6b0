#include "mp4/chapters/qt_chapter_form.h"

#include <algorithm>

#include "mp4/chapters/chapter_track_reader.h"
#include "mp4/chapters/chapter_track_writer.h"
#include "mp4/movie/trak_edits.h"
#include "mp4/tracks/chunk_extents.h"

namespace zel::mp4 {

namespace {

// A removed chapter track's titles stay in the file where its chunks lie
// until the save zeroes them. A track this handle added has its samples
// queued for the save, not on disk; a table that does not read gives nothing.
void rememberChunksOnDisk(Mp4File& file, const std::vector<uint32_t>& removedIds,
                          const std::vector<Box>& removed) {
    for (size_t i = 0; i < removed.size() && i < removedIds.size(); ++i) {
        if (!file.writable || removedIds[i] == file.chapterTrackId)
            continue;
        const Box* stbl = removed[i].find({fourCc("mdia"), fourCc("minf"), fourCc("stbl")});
        std::vector<ByteRange> chunks;
        if (stbl && stbl->isContainer && appendChunkRanges(*stbl, chunks))
            file.removedChapterChunks.insert(file.removedChapterChunks.end(), chunks.begin(), chunks.end());
    }
}

}  // namespace

bool QtChapterForm::read(Mp4File& file, ChapterList& chapters) {
    chapters.clear();
    return loadChapterSamples(file) && readQtChapters(file, chapters);
}

bool QtChapterForm::apply(Mp4File& file, const QtChapterPlan& plan) {
    if (!plan.replace)
        return false;
    TrakEdit edit;
    edit.removedOrdinals = plan.removedOrdinals;
    ChapterTrack track;
    if (plan.write) {
        track = buildChapterTrack(plan.chapters, plan.trackId, plan.trackDuration, currentMp4Time());
        edit.added = AddedTrak{std::move(track.trak), plan.trackId, plan.referrerOrdinals, plan.movieDuration,
                               plan.nextTrackId};
    }
    const TrakEditResult result = editTraks(file.moov, file.movie, std::move(edit));
    rememberChunksOnDisk(file, plan.removedIds, result.removed);
    const std::vector<uint32_t>& removedIds = plan.removedIds;
    if (std::find(removedIds.begin(), removedIds.end(), file.chapterTrackId) != removedIds.end()) {
        file.chapterSamples.clear();
        file.chapterTrackId = 0;
    }
    if (plan.write) {
        file.chapterSamples = std::move(track.samples);
        file.chapterTrackId = plan.trackId;
    }
    return result.removedAnything || plan.write;
}

}  // namespace zel::mp4
