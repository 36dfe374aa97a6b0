// The state behind an MP4FileHandle: the file's top-level layout, its live
// `moov` as a box tree, and what the next save has to write.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "box.h"
#include "chunk_extents.h"
#include "file_io.h"
#include "file_lock.h"
#include "file_unchanged.h"
#include "tracks.h"

namespace zel::mp4 {

struct TopLevelBox {
    FourCc type = 0;
    uint64_t offset = 0;  // of the header
    // The whole box as it lies in the file: a size-0 box, or one that runs
    // past the end, is taken to end at the end of the file.
    uint64_t size = 0;
    uint32_t headerSize = 8;  // 8, or 16 for a 64-bit header
    bool sizeToEnd = false;   // the header says 0: "to the end of the file"
    // The header claims more bytes than the file has: any last box in a
    // read-only open, only a `free` or `skip` one in a writable open.
    bool runsPastEnd = false;
};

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

    // Byte ranges the tracks' chunks occupied when the file was opened
    // (writable opens only), sorted and merged; the save never writes there.
    std::vector<ByteRange> chunksAtOpen;
    // The big tracks' share of chunksAtOpen, which a save reuses.
    BigTrackChunks bigTracksAtOpen;
    // `mvex` in `moov` or a top-level `moof`: `moov` must stay before the first
    // fragment and nothing may be appended.
    bool fragmented = false;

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

// The handle is a pointer to Mp4File; null for the invalid handle.
inline Mp4File* fileFromHandle(void* handle) {
    return static_cast<Mp4File*>(handle);
}

}  // namespace zel::mp4
