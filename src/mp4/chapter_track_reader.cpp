/*
 * Rebuilds a chapter list from the text track that the first media track refers to. readQtChapters
 * resolves the reference; readTrack then walks the track's sample places, fetches title bytes
 * through SampleSource and turns sample deltas into milliseconds. SampleSource hides whether the
 * bytes lie in the file or are still queued in memory.
 */
#include "chapter_track_reader.h"

#include <algorithm>

#include "big_endian.h"
#include "chapter_movie_header.h"
#include "chapter_references.h"
#include "chapter_sample_tables.h"
#include "chapter_text.h"
#include "tracks.h"

namespace zel::mp4 {

namespace {

// Where a chapter track's samples are read from: the file, or the samples a
// chapter write has queued for the next save (their offsets are relative).
class SampleSource {
public:
    SampleSource(Mp4File& file, uint32_t trackId) : file_(file) {
        // setChapters resets chapterTrackId to 0 when it drops the queued samples, so a track with
        // ID 0 must not match.
        pending_ = trackId != 0 && trackId == file.chapterTrackId;
        size_ = pending_ ? file.chapterSamples.size() : file.io ? file.io->size() : 0;
    }

    bool read(uint64_t offset, uint64_t size, std::vector<uint8_t>& out) {
        // Subtracts because offset + size could wrap. Without an open file size_ is 0, so a
        // non-empty read fails here, before io is used.
        if (offset > size_ || size > size_ - offset)
            return false;
        out.resize(size);
        if (size == 0)
            return true;
        if (pending_) {
            std::copy(file_.chapterSamples.begin() + offset, file_.chapterSamples.begin() + offset + size,
                      out.begin());
            return true;
        }
        return file_.io->readAt(offset, out.data(), size);
    }

private:
    Mp4File& file_;
    bool pending_ = false;
    uint64_t size_ = 0;
};

// A sample is a u16 title length, the title, then optional boxes (`encd`).
constexpr uint64_t kMaxSampleBytesRead = 2 + 0xFFFF;

bool readTrack(Mp4File& file, const TrackInfo& track, ChapterList& chapters) {
    const Box* stbl = track.trak->find({fourCc("mdia"), fourCc("minf"), fourCc("stbl")});
    std::vector<SamplePlace> places;
    if (track.timeScale == 0 || !stbl || !readSamplePlaces(*stbl, kMaxChapterCount, places) || places.empty())
        return false;
    SampleSource source(file, track.id);
    std::vector<uint8_t> bytes;
    uint64_t elapsed = 0;
    uint64_t elapsedMs = 0;
    chapters.reserve(places.size());
    for (const SamplePlace& place : places) {
        uint64_t wanted = place.size < kMaxSampleBytesRead ? place.size : kMaxSampleBytesRead;
        if (!source.read(place.offset, wanted, bytes))
            return false;
        ChapterMark mark;
        if (bytes.size() >= 2) {
            size_t length = readU16(bytes.data());
            if (length > bytes.size() - 2)
                length = bytes.size() - 2;
            mark.title = titleFromSampleText(bytes.data() + 2, length);
        }
        elapsed += place.delta;
        // Durations are differences of rounded end times, so rounding does not add up. At time
        // scale 600, three deltas of 100 end at 166, 333 and 500 ms, giving 166, 167 and 167;
        // converted singly they would sum to 498.
        uint64_t endMs = movieTimeToMs(elapsed, track.timeScale);
        mark.durationMs = endMs - elapsedMs;
        elapsedMs = endMs;
        chapters.push_back(std::move(mark));
    }
    return true;
}

}  // namespace

bool readQtChapters(Mp4File& file, ChapterList& chapters) {
    chapters.clear();
    std::vector<TrackInfo> tracks = usableTracks(file.moov);
    const TrackInfo* media = firstMediaTrack(tracks);
    if (!media)
        return false;
    for (uint32_t id : chapterReferences(*media->trak)) {
        for (const TrackInfo& track : tracks) {
            if (track.id != id || !isTextHandler(track.handler))
                continue;
            if (readTrack(file, track, chapters))
                return true;
            // readTrack may have appended chapters before it failed. The first referenced text
            // track decides; later references are not tried.
            chapters.clear();
            return false;
        }
    }
    return false;
}

}  // namespace zel::mp4
