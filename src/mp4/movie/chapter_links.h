// Which tracks of a movie refer to which as chapters: a `chap` box in the
// `tref` of a track lists the IDs of its chapter tracks.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace zel::mp4 {

struct Movie;

// Read with the movie and kept in step with it; tracks are named by their
// index in `Movie::tracks`.
struct ChapterLinks {
    // The file's chapter track: the first `text` track that a `tref/chap` of
    // a video or audio track names, the media tracks taken in `moov` order.
    std::optional<size_t> chapterTrack;
    // The tracks that refer to a new chapter track: every enabled (`tkhd`
    // flag 0x1) video and audio track, since players recognise chapters only
    // from an enabled track; the first media track when none is enabled. A
    // track that a `tref/chap` lists is chapter data (chapter images), never
    // one of them. In `moov` order; empty without a media track.
    std::vector<size_t> referrers;
    // The referrers once the listed text tracks are gone, their own
    // `tref/chap` with them: the tracks that refer to a chapter track that
    // replaces those.
    std::vector<size_t> referrersOnceReplaced;
    // Every `text` track that a `tref/chap` of any `trak` lists, in order.
    std::vector<size_t> listedTextTracks;
    // Whether a `chap` of some track names a `text` track other than the
    // chapter track (by ID): a new chapter track would remove it.
    bool listsAnotherTextTrack = false;
};

ChapterLinks findChapterLinks(const Movie& movie);

}  // namespace zel::mp4
