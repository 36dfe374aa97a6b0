// The state behind an MP4FileHandle: the file's top-level layout, its live
// `moov` as a box tree, and what the next save has to write.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/boxes/file_io.h"
#include "mp4/boxes/file_lock.h"
#include "mp4/boxes/top_level.h"
#include "mp4/container_status.h"
#include "mp4/movie/movie.h"
#include "mp4/state_at_open.h"

namespace zel::mp4 {

struct Mp4File {
    std::unique_ptr<FileIo> io;
    // Declared after io, so that it lets go of the file before io closes it.
    FileLock lock;
    std::string path;
    bool writable = false;
    uint64_t fileSize = 0;

    std::vector<TopLevelBox> topLevel;  // in file order
    size_t moovIndex = 0;               // the live `moov`: the first one
    Box moov;                           // its parsed tree, changed in memory
    // What this layer reads from moov: read at open, kept in step by every
    // change to the `trak` boxes (movie/trak_edits.h).
    Movie movie;

    // Set by every change to `moov`; a save without it writes nothing.
    bool modified = false;
    // Writable opens: what the save must find unchanged before it writes.
    OpenedFileState openedState;

    // Chapter sample bytes for the next save, placed in a new `mdat` directly
    // before the new `moov`. chapterTrackId names the track whose `stco` or
    // `co64` entries are offsets relative to the start of these bytes; the
    // save adds the absolute position of the `mdat` payload.
    std::vector<uint8_t> chapterSamples;
    uint32_t chapterTrackId = 0;

    // Writable opens: where the chunks of the chapter tracks removed since
    // the open lay in the file, so that the save can zero the old titles.
    std::vector<ByteRange> removedChapterChunks;

    // Writable opens: the `saio` offsets that point into `moov`, which every
    // save re-points at the same bytes of the new `moov`.
    AuxInfoAnchors auxInfoAnchors;

    // Byte ranges the tracks' chunks occupied when the file was opened
    // (writable opens only), sorted and merged; the save never writes there.
    std::vector<ByteRange> chunksAtOpen;
    // The big tracks' share of chunksAtOpen, which a save reuses.
    BigTrackChunks bigTracksAtOpen;
    // `mvex` in `moov` or a top-level `moof`: `moov` must stay before the first
    // fragment and nothing may be appended.
    bool fragmented = false;
    // Why a read made after the open failed (Ok while none has): the
    // answers built on it (a fragmented track's length, a chapter list) fall
    // short, so the close of a writable handle fails with this cause and
    // writes nothing, rather than save what the host decided on a false
    // premise.
    ZelMp4Status failedRead = ZelMp4StatusOk;

    // Storage for the strings MP4GetTrackType hands out (valid until close;
    // set nodes never move).
    std::set<std::string> heldStrings;
};

// The handle is a pointer to Mp4File; null for the invalid handle.
inline Mp4File* fileFromHandle(void* handle) {
    return static_cast<Mp4File*>(handle);
}

}  // namespace zel::mp4
