// The chapter references of a movie, found from its tracks once per read,
// and the chapter track's samples.
#include "mp4/movie/chapter_links.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "mp4/movie/movie.h"

namespace zel::mp4 {

namespace {

// The references of the tracks `gone` names (indices into movie.tracks,
// sorted) do not count.
std::vector<size_t> referrersOf(const Movie& movie, const std::vector<size_t>& gone) {
    // A track that a chap lists holds chapter data (a podcast's chapter
    // images), not media: a reference of its own would make readers take
    // it for a video stream.
    std::set<uint32_t> chapterData;
    for (size_t i = 0; i < movie.tracks.size(); ++i) {
        if (std::binary_search(gone.begin(), gone.end(), i))
            continue;
        const std::vector<uint32_t>& references = movie.tracks[i].chapterReferences;
        chapterData.insert(references.begin(), references.end());
    }
    std::vector<size_t> media;
    for (size_t i = 0; i < movie.tracks.size(); ++i) {
        const TrackInfo& track = movie.tracks[i];
        if (isMediaHandler(track.handler) && !chapterData.count(track.id))
            media.push_back(i);
    }
    std::vector<size_t> referrers;
    std::copy_if(media.begin(), media.end(), std::back_inserter(referrers),
                 [&movie](size_t i) { return movie.tracks[i].enabled; });
    if (referrers.empty() && !media.empty())
        referrers.push_back(media.front());
    return referrers;
}

std::optional<size_t> chapterTrackOf(const Movie& movie) {
    // Indexed once: a hostile `chap` may list millions of IDs beside many tracks.
    std::unordered_map<uint32_t, size_t> textTracks;
    for (size_t i = 0; i < movie.tracks.size(); ++i) {
        if (isTextHandler(movie.tracks[i].handler))
            textTracks.emplace(movie.tracks[i].id, i);
    }
    if (textTracks.empty())
        return std::nullopt;
    for (const TrackInfo& track : movie.tracks) {
        if (!isMediaHandler(track.handler))
            continue;
        for (uint32_t id : track.chapterReferences) {
            auto found = textTracks.find(id);
            if (found != textTracks.end())
                return found->second;
        }
    }
    return std::nullopt;
}

bool listsAnotherTextTrack(const Movie& movie, uint32_t chapterTrackId) {
    std::vector<uint32_t> others;
    for (const TrackInfo& track : movie.tracks) {
        if (isTextHandler(track.handler) && track.id != chapterTrackId)
            others.push_back(track.id);
    }
    std::sort(others.begin(), others.end());
    for (const TrackInfo& track : movie.tracks) {
        for (uint32_t id : track.chapterReferences) {
            if (std::binary_search(others.begin(), others.end(), id))
                return true;
        }
    }
    return false;
}

std::vector<size_t> listedTextTracksOf(const Movie& movie) {
    std::set<uint32_t> listed;
    for (const TrakEntry& trak : movie.traks)
        listed.insert(trak.chapterReferences.begin(), trak.chapterReferences.end());
    std::vector<size_t> text;
    for (size_t i = 0; i < movie.tracks.size(); ++i) {
        if (listed.count(movie.tracks[i].id) && isTextHandler(movie.tracks[i].handler))
            text.push_back(i);
    }
    return text;
}

}  // namespace

ChapterLinks findChapterLinks(const Movie& movie) {
    ChapterLinks links;
    links.chapterTrack = chapterTrackOf(movie);
    links.referrers = referrersOf(movie, {});
    links.listedTextTracks = listedTextTracksOf(movie);
    links.referrersOnceReplaced = referrersOf(movie, links.listedTextTracks);
    links.listsAnotherTextTrack =
        links.chapterTrack && listsAnotherTextTrack(movie, movie.tracks[*links.chapterTrack].id);
    return links;
}

ChapterSamples readChapterSamples(const Box& trak, const TrackInfo& track) {
    ChapterSamples samples;
    samples.timeScale = track.timeScale;
    const Box* stbl = trak.find({fourCc("mdia"), fourCc("minf"), fourCc("stbl")});
    if (track.timeScale == 0 || !stbl || !stbl->isContainer)
        return samples;
    samples.onDisk = std::any_of(stbl->children.begin(), stbl->children.end(),
                                 [](const Box& table) { return table.onDisk != nullptr; });
    samples.readable = !samples.onDisk && readSamplePlaces(*stbl, kMaxChapterCount, samples.places) &&
                       !samples.places.empty();
    return samples;
}

}  // namespace zel::mp4
