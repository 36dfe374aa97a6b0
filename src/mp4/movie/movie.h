// The movie as this layer sees it, read once from `moov`: the `mvhd` facts,
// the usable tracks with their lengths and flags, and the chapter references.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/movie/chapter_links.h"
#include "mp4/movie/movie_header.h"

namespace zel::mp4 {

// A `trak` that has `tkhd`, `mdia/mdhd` and `mdia/hdlr` with fields this
// layer can read.
struct TrackInfo {
    uint32_t id = 0;
    FourCc handler = 0;  // `hdlr` handler type, case as written
    uint32_t timeScale = 0;
    uint64_t duration = 0;  // media duration (`mdhd`), in timeScale units
    // The length players present, in the movie's time scale: the sum of the
    // edit list's segments, or without one the media duration converted.
    uint64_t presentedDuration = 0;
    bool hasEditList = false;
    // With an edit list and a readable `mvhd`, presentedDuration in ms; else 0.
    uint64_t presentedMs = 0;
    bool enabled = false;                     // `tkhd` flag 0x1
    size_t trakOrdinal = 0;                   // its `trak` is moov's trakOrdinal-th (from 0)
    std::vector<uint32_t> chapterReferences;  // the IDs its `tref/chap` boxes list, in order
};

// Per track ID, the media time (in the track's time scale) at which its last
// fragment ends.
using FragmentEnds = std::unordered_map<uint32_t, uint64_t>;

// Every `trak` box of `moov`, usable or not: what the chapter references and
// the choice of a new track ID must see.
struct TrakEntry {
    size_t trakOrdinal = 0;
    uint32_t id = 0;  // 0: no readable `tkhd`
    std::vector<uint32_t> chapterReferences;
};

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

// Handlers compared without case ("VIDE" is a video track).
bool isMediaHandler(FourCc handler);  // `vide` or `soun`
bool isTextHandler(FourCc handler);   // `text`

}  // namespace zel::mp4
