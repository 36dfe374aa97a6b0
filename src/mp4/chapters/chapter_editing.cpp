#include "mp4/chapters/chapter_editing.h"

#include "mp4/chapters/nero_chapter_form.h"
#include "mp4/chapters/presented_end.h"
#include "mp4/chapters/qt_chapter_form.h"

namespace zel::mp4 {

namespace {

bool includesQt(MP4ChapterType kind) {
    return kind == MP4ChapterTypeAny || kind == MP4ChapterTypeQt;
}
bool includesNero(MP4ChapterType kind) {
    return kind == MP4ChapterTypeAny || kind == MP4ChapterTypeNero;
}

// What a chapter edit does to each form: a form asked for is replaced,
// unless it already holds this very list (setting the same list again
// writes nothing); a form not asked for stays.
struct ChapterEdit {
    bool replaceQt = false;
    bool keepQt = false;
    bool replaceNero = false;
    bool keepNero = false;
    bool keepMovieLength = false;  // the chapter track may not lengthen mvhd
};

ChapterEdit decide(Mp4File& file, MP4ChapterType kind, const ChapterList& chapters) {
    ChapterEdit edit;
    edit.keepQt = includesQt(kind) && !chapters.empty() && QtChapterForm::holds(file, chapters);
    edit.keepNero = includesNero(kind) && !chapters.empty() && NeroChapterForm::holds(file, chapters);
    edit.replaceQt = includesQt(kind) && !edit.keepQt;
    edit.replaceNero = includesNero(kind) && !edit.keepNero;
    return edit;
}

MP4ChapterType formsHeld(bool qt, bool nero) {
    if (qt && nero)
        return MP4ChapterTypeAny;
    return qt ? MP4ChapterTypeQt : nero ? MP4ChapterTypeNero : MP4ChapterTypeNone;
}

MP4ChapterType apply(Mp4File& file, const ChapterEdit& edit, const ChapterList& chapters) {
    const uint64_t sizeBefore = file.moov.size();
    const size_t neroPosition = edit.replaceNero ? NeroChapterForm::remove(file) : SIZE_MAX;
    const uint32_t replacedQtId = edit.replaceQt ? QtChapterForm::remove(file) : 0;
    // Removing anything makes `moov` smaller.
    file.modified = file.modified || file.moov.size() != sizeBefore;
    if (chapters.empty())
        return MP4ChapterTypeNone;
    const bool wroteQt =
        edit.replaceQt && QtChapterForm::write(file, chapters, replacedQtId, edit.keepMovieLength);
    if (edit.replaceNero)
        NeroChapterForm::write(file, chapters, neroPosition);
    file.modified = file.modified || wroteQt || edit.replaceNero;
    return formsHeld(edit.keepQt || wroteQt, edit.keepNero || edit.replaceNero);
}

}  // namespace

MP4ChapterType getChapters(Mp4File& file, MP4ChapterType kind, ChapterList& chapters) {
    chapters.clear();
    if (includesQt(kind) && QtChapterForm::read(file, chapters))
        return MP4ChapterTypeQt;
    // A chapter track that could not be read is no reason to show the
    // other list as if it were the file's.
    if (file.failedRead != ZelMp4StatusOk)
        return MP4ChapterTypeNone;
    if (includesNero(kind) && NeroChapterForm::read(file, chapters))
        return MP4ChapterTypeNero;
    chapters.clear();
    return MP4ChapterTypeNone;
}

MP4ChapterType setChapters(Mp4File& file, MP4ChapterType kind, ChapterList chapters) {
    if (!includesQt(kind) && !includesNero(kind))
        return MP4ChapterTypeNone;
    // Chapters end where the media is shown to end, so that a chapter list
    // never makes the file longer.
    const uint64_t endMs = presentedEndMs(file.movie, file.fragmented);
    boundBy(chapters, endMs);
    ChapterEdit edit = decide(file, kind, chapters);
    edit.keepMovieLength = endMs != 0;
    return apply(file, edit, chapters);
}

}  // namespace zel::mp4
