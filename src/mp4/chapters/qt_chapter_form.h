// The QuickTime chapter form: a `text` track, one sample per chapter, that
// the media tracks list in their `tref/chap`.
#pragma once

#include <cstdint>

#include "mp4/chapters/chapter_list.h"
#include "mp4/mp4_file.h"

namespace zel::mp4 {

class QtChapterForm {
public:
    explicit QtChapterForm(Mp4File& file) : file_(file) {}

    // The chapters of the file's chapter track; false (and an empty list)
    // when there is none or it cannot be read.
    bool read(ChapterList& chapters) const;

    // The file's chapter track holds these titles and durations (as a new
    // track would store them), it is the only chapter track, and every
    // track that would refer to a new one refers to it.
    bool holds(const ChapterList& chapters) const;

    // Removes every `text` track that a `tref/chap` lists, then every `chap`
    // entry that names a removed or missing track. Chapter data of other
    // kinds (a podcast's chapter images) stays, and stays listed. The ID of
    // the chapter track readers took is kept for write().
    void remove();

    // Adds a chapter track (and the references to it) holding these
    // chapters, under the ID of the one removed when no `trak` took it.
    // False when the file cannot hold one: an initialization segment, no
    // media track, no readable `mvhd`, no free track ID.
    bool write(const ChapterList& chapters);

private:
    Mp4File& file_;
    uint32_t replacedId_ = 0;
};

}  // namespace zel::mp4
