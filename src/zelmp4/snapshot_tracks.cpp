// The tracks of the open file, from the container layer's movie model:
// MP4v2's track calls know no presented length, enabled flag or chapter
// track.
#include "mp4/movie/movie.h"
#include "mp4/mp4_file.h"
#include "zelmp4/snapshot_read.h"

namespace zel::api {
namespace {

using zel::mp4::fourCc;
using zel::mp4::FourCc;

// Handlers compared without ASCII case, as players do ("VIDE").
FourCc lowerHandler(FourCc handler) {
    FourCc lower = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char(handler >> shift);
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        lower = (lower << 8) | uint8_t(c);
    }
    return lower;
}

int kindOf(FourCc handler) {
    switch (lowerHandler(handler)) {
        case fourCc("soun"):
            return ZELMP4_TRACK_AUDIO;
        case fourCc("vide"):
            return ZELMP4_TRACK_VIDEO;
        case fourCc("text"):
        case fourCc("sbtl"):
        case fourCc("subt"):
            return ZELMP4_TRACK_TEXT;
        case fourCc("hint"):
            return ZELMP4_TRACK_HINT;
        case fourCc("meta"):
            return ZELMP4_TRACK_META;
        default:
            return ZELMP4_TRACK_OTHER;
    }
}

}  // namespace

int readTracks(zelmp4_file& file, const std::vector<zelmp4_track>*& tracks) {
    if (!file.snapshot.tracks) {
        const zel::mp4::Movie& movie = zel::mp4::fileFromHandle(file.container)->movie;
        const std::optional<size_t>& chapterTrack = movie.chapters.chapterTrack;
        std::vector<zelmp4_track> records;
        for (const zel::mp4::TrackInfo& info : movie.tracks) {
            zelmp4_track track{};
            track.size = sizeof track;
            track.id = info.id;
            track.kind = kindOf(info.handler);
            for (int i = 0; i < 4; ++i) track.handler[i] = char(info.handler >> (24 - 8 * i));
            track.enabled = info.enabled;
            track.chapter_track = chapterTrack && movie.tracks[*chapterTrack].id == info.id;
            track.time_scale = info.timeScale;
            // The layer's own call counts the fragments of a fragmented file.
            const MP4Duration duration = MP4GetTrackDuration(file.container, info.id);
            track.media_duration = duration == MP4_INVALID_DURATION ? info.duration : duration;
            track.movie_time_scale = movie.header.timeScale;
            track.presented_duration = info.presentedDuration;
            records.push_back(track);
        }
        file.snapshot.tracks = std::move(records);
    }
    tracks = &*file.snapshot.tracks;
    return ZELMP4_OK;
}

}  // namespace zel::api
