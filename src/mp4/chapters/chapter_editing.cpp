#include "mp4/chapters/chapter_editing.h"

#include <utility>

#include "mp4/chapters/chapter_decision.h"
#include "mp4/chapters/chapter_facts.h"
#include "mp4/chapters/nero_chapter_form.h"
#include "mp4/chapters/qt_chapter_form.h"

namespace zel::mp4 {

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

MP4ChapterType setChapters(Mp4File& file, MP4ChapterType kind, ChapterList asked) {
    if (!includesQt(kind) && !includesNero(kind))
        return MP4ChapterTypeNone;
    const ChapterFacts facts = readChapterFacts(file, kind, !asked.empty());
    const ChapterPlan plan = decideChapters(facts, kind, std::move(asked));
    // The two forms lie in different boxes (the `trak` boxes and `mvhd`;
    // moov/udta): neither edit changes what the other finds.
    const bool qtChanged = QtChapterForm::apply(file, plan.qt);
    const bool neroChanged = NeroChapterForm::apply(file, plan.nero);
    file.modified = file.modified || qtChanged || neroChanged;
    return plan.result;
}

}  // namespace zel::mp4
