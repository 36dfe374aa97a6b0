// How a QuickTime chapter track is attached to a movie: a `chap` box in the
// `tref` of a track lists the IDs of its chapter tracks (u32 each).
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/tracks/tracks.h"

namespace zel::mp4 {

// Handlers compared without case ("VIDE" is a video track).
bool isMediaHandler(FourCc handler);  // `vide` or `soun`
bool isTextHandler(FourCc handler);   // `text`

// The tracks that refer to a new chapter track: every enabled (`tkhd` flag
// 0x1) video and audio track, since players recognise chapters only from an
// enabled track; the first media track when none is enabled. A track that a
// `tref/chap` lists is chapter data (chapter images), never one of them. In
// `moov` order; empty without a media track.
std::vector<const TrackInfo*> chapterReferrers(const std::vector<TrackInfo>& tracks);

// The IDs in a `trak`'s `tref/chap` boxes, in order.
std::vector<uint32_t> chapterReferences(const Box& trak);

// The file's chapter track: the first `text` track that a `tref/chap` of a
// video or audio track names, the media tracks taken in `moov` order; null
// when there is none.
const TrackInfo* findChapterTrack(const std::vector<TrackInfo>& tracks);

// Removes every `trak` of `moov` that some `tref/chap` references and whose
// handler is `text`, then every `chap` entry that names a removed or
// missing track. Chapter data of other kinds (a podcast's chapter images)
// stays, and stays listed: the images remain the file's, and a reader that
// shows them takes them up again beside the new titles. Other reference
// types stay; a `chap` or `tref` left empty goes.
// Returns the IDs of the removed tracks.
std::vector<uint32_t> removeQtChapterTracks(Box& moov);

// Puts trackId first in `trak`'s `tref/chap`, creating what is missing (a
// new `tref` goes before `mdia`).
void addChapterReference(Box& trak, uint32_t trackId);

}  // namespace zel::mp4
