// The QuickTime chapter form: a `text` track, one sample per chapter, that
// the media tracks list in their `tref/chap`.
#pragma once

#include "mp4/chapters/chapter_decision.h"
#include "mp4/chapters/chapter_list.h"
#include "mp4/mp4_file.h"

namespace zel::mp4 {

// The file is passed to each call: the form holds nothing of its own.
struct QtChapterForm {
    // The chapters of the file's chapter track; false (and an empty list)
    // when there is none or it cannot be read.
    static bool read(Mp4File& file, ChapterList& chapters);

    // Carries out the plan in one edit of the `trak` boxes: every `text`
    // track that a `tref/chap` lists goes, then every `chap` entry that
    // names a removed or missing track (chapter data of other kinds, a
    // podcast's chapter images, stays, and stays listed); then the new
    // chapter track comes with the references to it and the `mvhd` fields.
    // The removed tracks' chunks are noted for the save to zero. True when
    // `moov` changed.
    static bool apply(Mp4File& file, const QtChapterPlan& plan);
};

}  // namespace zel::mp4
