/*
 * Builds the in-memory movie from a moov box and leads back from a track to its trak box. Reading
 * runs in one pass over the children, then derives the chapter references and chapter samples from
 * the tracks collected. The link between the two sides is an ordinal counted by the same isTrak
 * test in readMovie and trakOf, so a movie must be reread when its trak boxes change.
 */
#include "mp4/movie/movie.h"

#include <algorithm>
#include <stdexcept>

#include "mp4/movie/track_reader.h"

namespace zel::mp4 {

const TrackInfo* Movie::track(uint32_t id) const {
    auto found = trackById.find(id);
    return found == trackById.end() ? nullptr : &tracks[found->second];
}

Movie readMovie(const Box& moov) {
    Movie movie;
    movie.hasHeader = readMovieHeader(moov, movie.header);
    std::vector<const Box*> traks;
    for (const Box& box : moov.children) {
        if (!isTrak(box))
            continue;
        TrakEntry entry;
        // Counts unusable traks too: if the second of three cannot be read, tracks has two
        // elements with ordinals 0 and 2.
        entry.trakOrdinal = traks.size();
        TrackInfo info;
        if (readTrak(box, movie.header, movie.hasHeader, entry, info)) {
            info.trakOrdinal = entry.trakOrdinal;
            // The first of two tracks with one ID is the one queries find.
            movie.trackById.emplace(info.id, movie.tracks.size());
            movie.tracks.push_back(std::move(info));
        }
        // Kept even when readTrak fails, so traks has one entry per trak box and its index equals
        // the ordinal.
        movie.traks.push_back(std::move(entry));
        traks.push_back(&box);
    }
    auto firstMedia = std::find_if(movie.tracks.begin(), movie.tracks.end(),
                                   [](const TrackInfo& track) { return isMediaHandler(track.handler); });
    movie.presentedEndMs = firstMedia == movie.tracks.end() ? 0 : firstMedia->presentedMs;
    movie.chapters = findChapterLinks(movie.tracks, movie.traks);
    if (movie.chapters.chapterTrack) {
        const TrackInfo& chapterTrack = movie.tracks[*movie.chapters.chapterTrack];
        movie.chapterSamples = readChapterSamples(*traks[chapterTrack.trakOrdinal], chapterTrack);
    }
    return movie;
}

// fragmentEnds is moved out before the assignment overwrites it. fragmentLengthsApplied falls back
// to false, as the new tracks have not had those lengths applied.
void rereadMovie(Movie& movie, const Box& moov) {
    std::optional<FragmentEnds> fragmentEnds = std::move(movie.fragmentEnds);
    movie = readMovie(moov);
    movie.fragmentEnds = std::move(fragmentEnds);
}

bool isTrak(const Box& box) {
    return box.type == fourCc("trak") && box.isContainer;
}

Box& trakOf(Box& moov, size_t trakOrdinal) {
    size_t seen = 0;
    for (Box& box : moov.children) {
        // The && keeps seen from advancing on boxes that are not traks.
        if (isTrak(box) && seen++ == trakOrdinal)
            return box;
    }
    throw std::logic_error("the movie is out of step with its moov");
}

Box& trakOf(Box& moov, const TrackInfo& track) {
    return trakOf(moov, track.trakOrdinal);
}

const Box& trakOf(const Box& moov, const TrackInfo& track) {
    return trakOf(const_cast<Box&>(moov), track.trakOrdinal);
}

}  // namespace zel::mp4
