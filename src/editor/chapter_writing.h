// Free functions of chapter writing, shared by the editor and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mp4/container.h"

namespace zel {

// Start in milliseconds of "h:m:s.f", "h:m:s:f" or "h:m:s" (the first form
// whose fields all read decides; f counts milliseconds as written), modulo
// 2^32; 0 for a string of none of these forms.
uint32_t parseChapterTime(const char* timeString);

// ID of the first track in file order whose type is "vide" or "soun" (ASCII
// case ignored); 0 when there is none.
MP4TrackId findMediaTrack(MP4FileHandle file);

// duration in units of 1/timeScale s as whole milliseconds, rounded down;
// saturates at the largest 64-bit value; 0 for a time scale of 0.
uint64_t trackLengthMs(MP4Duration duration, uint32_t timeScale);

// Where a chapter list on this track ends: its media length in ms, or the
// length its edit list presents when that is shorter (the container layer
// bounds the list there, so that chapters never lengthen the file).
uint64_t chapterEndMs(MP4FileHandle file, MP4TrackId track);

// The longest prefix of title's first `length` bytes that fits `capacity`
// bytes and does not end inside a UTF-8 sequence.
size_t fitTitleLength(const char* title, size_t length, size_t capacity);

}  // namespace zel
