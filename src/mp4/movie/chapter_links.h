// Which tracks of a movie refer to which as chapters (a `chap` box in the
// `tref` of a track lists the IDs of its chapter tracks), and where the
// chapter track's samples lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/movie/sample_tables.h"
#include "mp4/movie/track_reader.h"

namespace zel::mp4 {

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

// From the movie's usable tracks and all its `trak` boxes, in `moov` order.
ChapterLinks findChapterLinks(const std::vector<TrackInfo>& tracks, const std::vector<TrakEntry>& traks);

// Where the chapter track's samples lie and how long each lasts, resolved
// from its sample tables when the movie is read. The titles stay in the file.
struct ChapterSamples {
    // A read-only open left the tables in the file: loadChapterSamples reads them.
    bool onDisk = false;
    // Every sample resolved, at least one, in a track with a time scale.
    bool readable = false;
    uint32_t timeScale = 0;  // the chapter track's
    std::vector<SamplePlace> places;
};

// No file carries more chapters than this; a chapter track that claims more
// is not read, so a hostile table cannot make the list unbounded.
constexpr size_t kMaxChapterCount = 1u << 16;

// The chapter track's samples, resolved from the tables in its `trak`.
ChapterSamples readChapterSamples(const Box& trak, const TrackInfo& track);

}  // namespace zel::mp4
