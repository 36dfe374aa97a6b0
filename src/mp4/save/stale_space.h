// Dead space that still holds old bytes. A save zeroes what it retires once
// the new metadata is durable; when that clearing failed or was cut short,
// old names, comments and covers stay in `free` boxes. Every later save
// zeroes the `free` boxes it leaves in place that hold anything but zeros,
// so that the first save after the failure finishes the job.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/mp4_file.h"
#include "mp4/save/save_layout.h"

namespace zel::mp4 {

// The bytes below keptEnd of the dead `free` boxes: a box that starts in
// [regionBegin, regionEnd) (the region a new block goes into) whole, its old
// header having become part of the region's free space; any other box its
// payload, so that its header keeps the chain of top-level boxes.
std::vector<ByteRange> deadFreeSpace(const Mp4File& file, const SaveLayout& layout, uint64_t keptEnd,
                                     uint64_t regionBegin, uint64_t regionEnd);

// The bytes of chapter tracks removed since the open (their titles) that a
// save may zero once the new `moov` is durable: inside the payload of a
// top-level `mdat`, below keptEnd, and where no chunk of a kept track lies
// (ffmpeg interleaves the chapter samples with the media).
std::vector<ByteRange> deadChapterSamples(const Mp4File& file, const SaveLayout& layout, uint64_t keptEnd);

// Drops the ranges that hold zeros only. A range that cannot be read stays:
// zeroing dead space is always safe.
void keepStaleRanges(FileIo& io, std::vector<ByteRange>& ranges);

}  // namespace zel::mp4
