// The QuickTime chapter form: a `text` track, one sample per chapter, that
// the media tracks list in their `tref/chap`.
#pragma once

#include <cstdint>

#include "mp4/chapters/chapter_list.h"
#include "mp4/mp4_file.h"

namespace zel::mp4 {

// The file is passed to each call: the form holds nothing of its own.
struct QtChapterForm {
    // The chapters of the file's chapter track; false (and an empty list)
    // when there is none or it cannot be read.
    static bool read(Mp4File& file, ChapterList& chapters);

    // The file's chapter track holds these titles and durations (as a new
    // track would store them), it is the only chapter track, and every
    // track that would refer to a new one refers to it.
    static bool holds(Mp4File& file, const ChapterList& chapters);

    // Removes every `text` track that a `tref/chap` lists, then every `chap`
    // entry that names a removed or missing track. Chapter data of other
    // kinds (a podcast's chapter images) stays, and stays listed. Returns
    // the ID a new chapter track takes back: that of the chapter track
    // readers took, else of the first removed; 0 when none was removed.
    static uint32_t remove(Mp4File& file);

    // Adds a chapter track (and the references to it) holding these
    // chapters, under replacedId (from remove()) when no `trak` took it.
    // False when the file cannot hold one: an initialization segment, no
    // media track, no readable `mvhd`, no free track ID. mvhd's duration
    // grows to the track's length unless keepMovieLength.
    static bool write(Mp4File& file, const ChapterList& chapters, uint32_t replacedId, bool keepMovieLength);
};

}  // namespace zel::mp4
