// The tracks of the open file, with their `tkhd` and the `mvhd` facts.
//
// Read from the container layer's box tree: MP4v2's track calls know no
// presented length, enabled flag or chapter track.
#include <cstring>

#include "mp4/boxes/big_endian.h"
#include "mp4/chapters/chapter_references.h"
#include "mp4/mp4_file.h"
#include "zelmp4/snapshot_read.h"

namespace zel::api {
namespace {

using zel::mp4::Box;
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

// `tkhd`: version and flags, then (version 1) two u64 times, ID, reserved,
// u64 duration, or (version 0) the same with u32 times and duration.
void readTrackHeader(const Box& trak, zelmp4_track& track) {
    const Box* tkhd = trak.child(fourCc("tkhd"));
    if (tkhd == nullptr || tkhd->isContainer)
        return;
    const std::vector<uint8_t>& body = tkhd->payload;
    if (body.size() < 4)
        return;
    track.enabled = (body[3] & 0x01) != 0;
    if (body[0] == 1 && body.size() >= 36)
        track.presented_duration = zel::mp4::readU64(body.data() + 28);
    else if (body[0] == 0 && body.size() >= 24)
        track.presented_duration = zel::mp4::readU32(body.data() + 20);
}

// `mvhd`: version and flags, times, then the time scale.
uint32_t movieTimeScale(const Box& moov) {
    const Box* mvhd = moov.child(fourCc("mvhd"));
    if (mvhd == nullptr || mvhd->isContainer)
        return 0;
    const std::vector<uint8_t>& body = mvhd->payload;
    if (body.size() >= 24 && body[0] == 1)
        return zel::mp4::readU32(body.data() + 20);
    if (body.size() >= 16 && body[0] == 0)
        return zel::mp4::readU32(body.data() + 12);
    return 0;
}

}  // namespace

int readTracks(zelmp4_file& file, const std::vector<zelmp4_track>*& tracks) {
    if (!file.snapshot.tracks) {
        zel::mp4::Mp4File& opened = *zel::mp4::fileFromHandle(file.container);
        const std::vector<zel::mp4::TrackInfo> usable = zel::mp4::usableTracks(opened.moov);
        const zel::mp4::TrackInfo* chapterTrack = zel::mp4::findChapterTrack(usable);
        const uint32_t movieScale = movieTimeScale(opened.moov);
        std::vector<zelmp4_track> records;
        for (const zel::mp4::TrackInfo& info : usable) {
            zelmp4_track track{};
            track.size = sizeof track;
            track.id = info.id;
            track.kind = kindOf(info.handler);
            for (int i = 0; i < 4; ++i) track.handler[i] = char(info.handler >> (24 - 8 * i));
            track.chapter_track = chapterTrack != nullptr && chapterTrack->id == info.id;
            track.time_scale = info.timeScale;
            // The layer's own call counts the fragments of a fragmented file.
            const MP4Duration duration = MP4GetTrackDuration(file.container, info.id);
            track.media_duration = duration == MP4_INVALID_DURATION ? info.duration : duration;
            track.movie_time_scale = movieScale;
            readTrackHeader(*info.trak, track);
            records.push_back(track);
        }
        file.snapshot.tracks = std::move(records);
    }
    tracks = &*file.snapshot.tracks;
    return ZELMP4_OK;
}

}  // namespace zel::api
