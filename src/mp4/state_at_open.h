// What an editor's open records for its save, as plain data: the file as
// it was opened, the chunks of its tracks, the `saio` offsets that point
// into its `moov`. The save reads and fills them (save/, tracks/).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mp4/boxes/box.h"

namespace zel::mp4 {

// A byte range of the file.
struct ByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;  // one past the last byte
};

// What a save needs of the chunks at open: the merged chunks of the tracks
// with many chunks or samples (the media tracks), which no edit changes, so
// that a save walks only the small tracks again (a chapter track among them).
struct BigTrackChunks {
    bool usable = false;        // false: a save walks every track again
    std::vector<uint32_t> ids;  // the big tracks, by track ID
    std::vector<ByteRange> ranges;
};

// A box of the `moov` tree named so that edits elsewhere in the tree leave
// the name true: its track and the path of (type, ordinal among the siblings
// of that type) from the `trak`.
struct TrackBoxPath {
    uint32_t trackId = 0;
    std::vector<std::pair<FourCc, uint32_t>> steps;
};

// Every offset of the `moov`'s `saio` boxes that points into the `moov`, by
// the bytes it points at.
struct AuxInfoAnchors {
    struct Entry {
        uint32_t index = 0;  // which of the saio's offsets
        size_t target = 0;   // into targets
        uint64_t delta = 0;  // from the target box's first header byte
    };
    struct Saio {
        TrackBoxPath path;
        std::vector<Entry> entries;
    };
    std::vector<TrackBoxPath> targets;
    std::vector<Saio> saios;
    // Some offset points into bytes of the `moov` that a save may change or
    // that no track owns: no new `moov` can keep it true.
    bool unanchored = false;

    bool empty() const { return saios.empty(); }
};

// Two independent 64-bit hashes of a `moov` body: enough to tell an
// accidental change by another program, without holding a second copy of a
// `moov` that may be megabytes.
struct MoovDigest {
    uint64_t first = 0;
    uint64_t second = 0;
    bool operator==(const MoovDigest& other) const { return first == other.first && second == other.second; }
    bool operator!=(const MoovDigest& other) const { return !(*this == other); }
};

// What an open read and planned from: the size, every top-level header and,
// for an editor, a digest of the live `moov`.
struct OpenedFileState {
    uint64_t size = 0;
    std::vector<uint8_t> headers;  // each top-level header in file order
    std::vector<MoovDigest> moov;  // an editor's only: one per piece (file_unchanged.h)
    bool moovDigested = false;     // set by an open that digested the bytes it parsed
    // An editor's, taken before the open read anything: while the file's
    // stamp stays equal to a settled one, nobody wrote to it.
    ChangeStamp stamp;
    std::string path;  // absolute, to find the file by later
};

}  // namespace zel::mp4
