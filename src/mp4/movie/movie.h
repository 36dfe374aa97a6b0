// The movie as this layer sees it, read once from `moov`: the `mvhd` facts,
// the usable tracks with their lengths and flags, the chapter references and
// where the chapter track's samples lie.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/movie/chapter_links.h"
#include "mp4/movie/movie_header.h"
#include "mp4/movie/track_reader.h"

namespace zel::mp4 {

// Per track ID, the media time (in the track's time scale) at which its last
// fragment ends.
using FragmentEnds = std::unordered_map<uint32_t, uint64_t>;

struct Movie {
    bool hasHeader = false;  // `mvhd` read
    MovieHeader header;
    std::vector<TrackInfo> tracks;  // in `moov` order
    std::unordered_map<uint32_t, size_t> trackById;

    // A fragmented file's track lengths are in its fragments: read once on
    // first use, kept across changes of the `trak` boxes.
    bool fragmentLengthsApplied = false;
    std::optional<FragmentEnds> fragmentEnds;

    std::vector<TrakEntry> traks;  // in `moov` order
    ChapterLinks chapters;
    ChapterSamples chapterSamples;
    // Where chapters end: the presentedMs of the first audio or video track
    // (0: not bounded). A fragmented file's tracks end in its fragments.
    uint64_t presentedEndMs = 0;

    // The usable track with this ID; null when there is none.
    const TrackInfo* track(uint32_t id) const;
};

// Reads the movie from `moov`. Tracks whose boxes are missing, too short or
// of an unknown version are left out of `tracks`.
Movie readMovie(const Box& moov);

// Reads `moov` again after a change to its `trak` boxes, keeping what was
// read from the fragments.
void rereadMovie(Movie& movie, const Box& moov);

// moov's trakOrdinal-th `trak` (counted from 0 over the `trak` boxes only,
// so that a box added or removed beside them moves nothing); the ordinal
// comes from the movie read from this `moov`.
Box& trakOf(Box& moov, size_t trakOrdinal);
Box& trakOf(Box& moov, const TrackInfo& track);
const Box& trakOf(const Box& moov, const TrackInfo& track);

bool isTrak(const Box& box);

}  // namespace zel::mp4
