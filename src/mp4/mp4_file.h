// The state behind an MP4FileHandle: the file's top-level layout, its live
// `moov` as a box tree, and what the next save has to write.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/boxes/file_io.h"
#include "mp4/boxes/file_lock.h"
#include "mp4/boxes/top_level.h"
#include "mp4/container_status.h"
#include "mp4/save/aux_info_offsets.h"
#include "mp4/save/file_unchanged.h"
#include "mp4/tracks/chunk_extents.h"
#include "mp4/tracks/fragment_lengths.h"
#include "mp4/tracks/tracks.h"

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
    // Where each track's fragments end, read once on first use.
    std::optional<FragmentEnds> fragmentEnds;
    // Why a read made after the open failed (Ok while none has): the
    // answers built on it (a fragmented track's length) fall short, so the
    // close of a writable handle fails with this cause and writes nothing,
    // rather than save what the host decided on a false premise.
    ZelMp4Status failedRead = ZelMp4StatusOk;

    // The usable tracks as the track queries list them (trak pointers null),
    // with an index by ID; built on first use and dropped by every change to
    // the `trak` boxes, so that a host asking track by track pays once.
    std::vector<TrackInfo> queriedTracks;
    std::unordered_map<uint32_t, size_t> queriedTrackById;
    bool queriedTracksValid = false;

    // Storage for the strings MP4GetTrackType hands out (valid until close;
    // set nodes never move).
    std::set<std::string> heldStrings;
};

// The usable tracks as the track queries list them (trak pointers null), a
// fragmented file's with their length in the fragments.
const std::vector<TrackInfo>& queriedTracks(Mp4File& file);

// The handle is a pointer to Mp4File; null for the invalid handle.
inline Mp4File* fileFromHandle(void* handle) {
    return static_cast<Mp4File*>(handle);
}

}  // namespace zel::mp4
