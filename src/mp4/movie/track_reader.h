// What one `trak` tells the movie: its ID and chapter references, and for a
// usable track its media facts; the readers of `mdhd`, `hdlr` and `tref/chap`.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/boxes/four_cc.h"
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

// Every `trak` box of `moov`, usable or not: what the chapter references and
// the choice of a new track ID must see.
struct TrakEntry {
    size_t trakOrdinal = 0;
    uint32_t id = 0;  // 0: no readable `tkhd`
    std::vector<uint32_t> chapterReferences;
};

// Fills entry (all but the ordinal) from the `trak`, and info when the
// track is usable (see TrackInfo): true then.
bool readTrak(const Box& trak, const MovieHeader& movieHeader, bool hasMovieHeader, TrakEntry& entry,
              TrackInfo& info);

// The IDs in a `trak`'s `tref/chap` boxes, in order.
std::vector<uint32_t> readChapterReferences(const Box& trak);

// Handlers compared without case ("VIDE" is a video track).
bool isMediaHandler(FourCc handler);  // `vide` or `soun`
bool isTextHandler(FourCc handler);   // `text`

}  // namespace zel::mp4
