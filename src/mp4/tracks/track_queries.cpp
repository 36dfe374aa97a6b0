// Track queries over the usable tracks, in `moov` order.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "mp4/container.h"
#include "mp4/last_status.h"
#include "mp4/mp4_file.h"
#include "mp4/tracks/fragment_lengths.h"
#include "mp4/tracks/track_lengths.h"

namespace zel::mp4 {

namespace {

// A null or empty type selects every usable track; otherwise the handler
// must be exactly these 4 characters.
bool handlerMatches(FourCc handler, const char* type) {
    // The null test comes first because strlen below must not be given a null pointer.
    if (!type || !*type)
        return true;
    return std::strlen(type) == 4 && fourCcText(handler) == type;
}

// Copies the track out, so the caller's TrackInfo stays usable on its own, though its trak pointer
// still refers to the file's box tree. Goes through movieWithLengths, so even a time scale query
// can trigger the one read of the fragments.
bool findTrack(MP4FileHandle handle, MP4TrackId id, TrackInfo& found) {
    Mp4File* file = fileFromHandle(handle);
    if (!file || id == MP4_INVALID_TRACK_ID)
        return false;
    const TrackInfo* track = movieWithLengths(*file).track(id);
    if (!track)
        return false;
    found = *track;
    return true;
}

}  // namespace

const Movie& movieWithLengths(Mp4File& file) {
    Movie& movie = file.movie;
    // A fragmented file's `moov` may say 0: the length is in the fragments.
    errno = 0;
    // The flag is tested before the call, so a file's fragments are not read again on later
    // queries. On failure errno picks the status, which is why it is cleared first: an older error
    // would otherwise be reported.
    if (file.fragmented && !movie.fragmentLengthsApplied &&
        !applyFragmentedLengths(*file.io, file.topLevel, file.moov, movie.tracks, movie.fragmentEnds))
        file.failedRead = statusFromErrno(errno);
    // Set after a failed read too: later calls then return the lengths from `moov` without another
    // try. An exception skips this line, so the next call starts over.
    movie.fragmentLengthsApplied = true;
    return movie;
}

}  // namespace zel::mp4

using zel::mp4::fileFromHandle;

uint32_t MP4GetNumberOfTracks(MP4FileHandle hFile, const char* type, uint8_t /*subType*/) {
    // Reading the lengths allocates memory and may throw; the catch turns that into the same
    // result as a bad handle.
    try {
        zel::mp4::Mp4File* file = fileFromHandle(hFile);
        if (!file)
            return 0;
        uint32_t count = 0;
        for (const auto& track : zel::mp4::movieWithLengths(*file).tracks) {
            if (zel::mp4::handlerMatches(track.handler, type))
                ++count;
        }
        return count;
    } catch (...) {
        return 0;
    }
}

MP4TrackId MP4FindTrackId(MP4FileHandle hFile, uint16_t index, const char* type, uint8_t /*subType*/) {
    try {
        zel::mp4::Mp4File* file = fileFromHandle(hFile);
        if (!file)
            return MP4_INVALID_TRACK_ID;
        const auto& tracks = zel::mp4::movieWithLengths(*file).tracks;
        if (!type || !*type)
            return index < tracks.size() ? tracks[index].id : MP4_INVALID_TRACK_ID;
        uint32_t seen = 0;
        for (const auto& track : tracks) {
            if (!zel::mp4::handlerMatches(track.handler, type))
                continue;
            // The index counts matching tracks only. With handlers vide, soun, soun, type "soun"
            // and index 1, the first soun compares 0 and the second 1, so the third track's ID is
            // returned.
            if (seen++ == index)
                return track.id;
        }
        return MP4_INVALID_TRACK_ID;
    } catch (...) {
        return MP4_INVALID_TRACK_ID;
    }
}

const char* MP4GetTrackType(MP4FileHandle hFile, MP4TrackId trackId) {
    try {
        zel::mp4::TrackInfo track;
        if (!zel::mp4::findTrack(hFile, trackId, track))
            return nullptr;
        // The text is kept in the file's set so that the returned pointer outlives this call;
        // asking again finds the same entry. The handle needs no second check, as findTrack has
        // just resolved it.
        auto& held = fileFromHandle(hFile)->heldStrings;
        return held.insert(zel::mp4::fourCcText(track.handler)).first->c_str();
    } catch (...) {
        return nullptr;
    }
}

uint32_t MP4GetTrackTimeScale(MP4FileHandle hFile, MP4TrackId trackId) {
    try {
        zel::mp4::TrackInfo track;
        // A result of 0 can also come from a track whose `mdhd` holds 0, so callers must check
        // before dividing by it.
        return zel::mp4::findTrack(hFile, trackId, track) ? track.timeScale : 0;
    } catch (...) {
        return 0;
    }
}

MP4Duration MP4GetTrackDuration(MP4FileHandle hFile, MP4TrackId trackId) {
    try {
        zel::mp4::TrackInfo track;
        // Counted in the track's own time scale, not the movie's.
        return zel::mp4::findTrack(hFile, trackId, track) ? track.duration : MP4_INVALID_DURATION;
    } catch (...) {
        return MP4_INVALID_DURATION;
    }
}

// For malloc memory only; the string from MP4GetTrackType belongs to the file and must not be
// passed here. Null does nothing.
void MP4Free(void* p) {
    std::free(p);
}
