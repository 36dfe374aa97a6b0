// What a chapter edit is decided from, read from the file in one step as
// plain data: the lists the two chapter forms hold, and the movie facts a
// new chapter track is made from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "mp4/chapters/chapter_list.h"
#include "mp4/chapters/nero_chapters.h"
#include "mp4/container.h"
#include "mp4/movie/movie_header.h"
#include "mp4/mp4_file.h"

namespace zel::mp4 {

struct QtChapterFacts {
    // The list of the file's chapter track, read only when it is the one
    // text track that a `tref/chap` names and every track that would refer
    // to a new one lists it; absent otherwise, or when it cannot be read.
    std::optional<ChapterList> soleList;
    // The text tracks a new chapter track replaces: all that a `tref/chap`
    // lists, by ordinal of their `trak` and by ID, in `moov` order.
    std::vector<size_t> listedOrdinals;
    std::vector<uint32_t> listedIds;
    uint32_t readersTrackId = 0;  // the chapter track's ID; 0 without one
    // The tracks that refer to a new chapter track, by ordinal of their `trak`.
    std::vector<size_t> referrerOrdinals;
    std::vector<uint32_t> trakIds;  // of every `trak`, by ordinal (0: no readable `tkhd`)
    bool hasMovieHeader = false;
    MovieHeader movieHeader;
    // A DASH or CMAF initialization segment: `mvex` in the `moov`, and no
    // fragment or `mdat` in the file.
    bool initSegment = false;
};

struct NeroChapterFacts {
    // The chapters of moov/udta/chpl when udta holds one `chpl`, before any
    // version-less `meta`, that parses; absent otherwise.
    std::optional<std::vector<NeroChapter>> soleList;
};

struct ChapterFacts {
    uint64_t endMs = 0;  // where chapters end; 0: not bounded
    QtChapterFacts qt;
    NeroChapterFacts nero;
};

// The facts for an edit to the forms of `kind`; a form's list is read only
// when a list is given (an empty one removes the form whatever it holds).
ChapterFacts readChapterFacts(Mp4File& file, MP4ChapterType kind, bool listGiven);

// Whether a chapter kind takes in the QuickTime or the Nero form.
bool includesQt(MP4ChapterType kind);
bool includesNero(MP4ChapterType kind);

}  // namespace zel::mp4
