// Every change to the `trak` boxes and `mvhd` of a `moov`, each leaving the
// movie read from it in step with the boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/movie/movie.h"

namespace zel::mp4 {

// Removes the `trak` boxes with these ordinals (see trakOf).
void eraseTraks(Box& moov, Movie& movie, const std::vector<size_t>& trakOrdinals);

// Keeps in every `tref/chap` only the IDs `keep` accepts; a `chap` left empty
// goes, and so does a `tref` that held only chapter references.
void filterChapterReferences(Box& moov, Movie& movie, const std::function<bool(uint32_t)>& keep);

// Puts chapterTrackId first in the `tref/chap` of the `trak` boxes with
// these ordinals,
// creating what is missing (a new `tref` goes before `mdia`).
void addChapterReferences(Box& moov, Movie& movie, const std::vector<size_t>& referrerOrdinals,
                          uint32_t chapterTrackId);

// Inserts a `trak` after the last one of moov (at its end when it has none).
void insertTrak(Box& moov, Movie& movie, Box trak);

// Writes mvhd's duration and next track ID (see writeMovieHeader).
bool setMovieHeader(Box& moov, Movie& movie, uint64_t duration, uint32_t nextTrackId);

}  // namespace zel::mp4
