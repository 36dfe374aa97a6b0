#include "mp4/chapters/chapter_track_reader.h"

#include <algorithm>
#include <cerrno>

#include "mp4/boxes/big_endian.h"
#include "mp4/chapters/chapter_text.h"
#include "mp4/last_status.h"
#include "mp4/movie/media_time.h"
#include "mp4/payload_on_disk.h"

namespace zel::mp4 {

namespace {

// Where a chapter track's samples are read from: the file, through a window
// that one read fills with the samples that follow (they usually lie side by
// side), or the samples a chapter write has queued for the next save (their
// offsets are relative to those bytes).
class SampleSource {
public:
    SampleSource(Mp4File& file, uint32_t trackId) : file_(file) {
        pending_ = trackId != 0 && trackId == file.chapterTrackId;
        size_ = pending_ ? file.chapterSamples.size() : file.io ? file.io->size() : 0;
    }

    // The `size` bytes at `offset`, valid until the next call; null when they
    // lie outside the source or cannot be read.
    const uint8_t* view(uint64_t offset, uint64_t size) {
        if (offset > size_ || size > size_ - offset)
            return nullptr;
        if (pending_)
            return file_.chapterSamples.data() + offset;
        if (offset < windowOffset_ || offset + size > windowOffset_ + window_.size()) {
            uint64_t length = std::min(std::max(size, kWindowBytes), size_ - offset);
            window_.resize(length);
            windowOffset_ = offset;
            errno = 0;
            if (length != 0 && !file_.io->readAt(offset, window_.data(), length)) {
                window_.clear();
                file_.failedRead = statusFromErrno(errno);
                return nullptr;
            }
        }
        return window_.data() + (offset - windowOffset_);
    }

private:
    static constexpr uint64_t kWindowBytes = 64 * 1024;
    Mp4File& file_;
    bool pending_ = false;
    uint64_t size_ = 0;
    std::vector<uint8_t> window_;
    uint64_t windowOffset_ = 0;
};

// A sample is a u16 title length, the title, then optional boxes (`encd`).
constexpr uint64_t kMaxSampleBytesRead = 2 + 0xFFFF;

}  // namespace

bool loadChapterSamples(Mp4File& file) {
    Movie& movie = file.movie;
    if (!movie.chapters.chapterTrack || !movie.chapterSamples.onDisk)
        return true;
    const TrackInfo& track = movie.tracks[*movie.chapters.chapterTrack];
    Box& trak = trakOf(file.moov, track);
    // Of all sample tables, a read-only open loads only the chapter track's.
    errno = 0;
    if (!loadChildPayloads(file, *trak.find({fourCc("mdia"), fourCc("minf"), fourCc("stbl")}))) {
        // A failed read, or a `moov` another save has moved since the open.
        file.failedRead = errno != 0 ? statusFromErrno(errno) : ZelMp4StatusChanged;
        return false;
    }
    movie.chapterSamples = readChapterSamples(trak, track);
    return true;
}

bool readQtChapters(Mp4File& file, ChapterList& chapters) {
    chapters.clear();
    const Movie& movie = file.movie;
    const ChapterSamples& samples = movie.chapterSamples;
    if (!movie.chapters.chapterTrack || !samples.readable)
        return false;
    SampleSource source(file, movie.tracks[*movie.chapters.chapterTrack].id);
    uint64_t elapsed = 0;
    uint64_t elapsedMs = 0;
    chapters.reserve(samples.places.size());
    for (const SamplePlace& place : samples.places) {
        uint64_t wanted = place.size < kMaxSampleBytesRead ? place.size : kMaxSampleBytesRead;
        const uint8_t* bytes = source.view(place.offset, wanted);
        if (!bytes) {
            chapters.clear();
            return false;
        }
        ChapterMark mark;
        if (wanted >= 2) {
            uint64_t length = std::min<uint64_t>(readU16(bytes), wanted - 2);
            mark.title = titleFromSampleText(bytes + 2, size_t(length));
        }
        elapsed += place.delta;
        uint64_t endMs = movieTimeToMs(elapsed, samples.timeScale);
        mark.durationMs = endMs - elapsedMs;
        elapsedMs = endMs;
        chapters.push_back(std::move(mark));
    }
    return true;
}

}  // namespace zel::mp4
