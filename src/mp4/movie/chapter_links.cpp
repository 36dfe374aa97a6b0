// The chapter references of a movie, found from its tracks once per read,
// and the chapter track's samples.
#include "mp4/movie/chapter_links.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace zel::mp4 {

namespace {

// The references of the tracks `gone` names (indices into tracks,
// sorted) do not count.
std::vector<size_t> referrersOf(const std::vector<TrackInfo>& tracks, const std::vector<size_t>& gone) {
    // A track that a chap lists holds chapter data (a podcast's chapter
    // images), not media: a reference of its own would make readers take
    // it for a video stream.
    std::set<uint32_t> chapterData;
    // The first pass collects every ID listed by a track that stays. References from tracks in
    // gone are skipped, so a media track that only those listed can become a referrer again.
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (std::binary_search(gone.begin(), gone.end(), i))
            continue;
        const std::vector<uint32_t>& references = tracks[i].chapterReferences;
        chapterData.insert(references.begin(), references.end());
    }
    std::vector<size_t> media;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const TrackInfo& track = tracks[i];
        if (isMediaHandler(track.handler) && !chapterData.count(track.id))
            media.push_back(i);
    }
    std::vector<size_t> referrers;
    std::copy_if(media.begin(), media.end(), std::back_inserter(referrers),
                 [&tracks](size_t i) { return tracks[i].enabled; });
    // With no enabled media track the first one in order stands in: media {1, 3}, both disabled,
    // gives {1}. The result is empty only when media is empty.
    if (referrers.empty() && !media.empty())
        referrers.push_back(media.front());
    return referrers;
}

// Gives an index into tracks, not an ID. The order of the media tracks decides first, then the
// order of IDs within one list: with text tracks 5 and 7, a first media track listing 9, 7, 5
// yields track 7.
std::optional<size_t> chapterTrackOf(const std::vector<TrackInfo>& tracks) {
    // Indexed once: a hostile `chap` may list millions of IDs beside many tracks.
    std::unordered_map<uint32_t, size_t> textTracks;
    for (size_t i = 0; i < tracks.size(); ++i) {
        // emplace keeps the first entry, so of two text tracks sharing an ID the earlier one is
        // found.
        if (isTextHandler(tracks[i].handler))
            textTracks.emplace(tracks[i].id, i);
    }
    if (textTracks.empty())
        return std::nullopt;
    for (const TrackInfo& track : tracks) {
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

// References of every usable track count here, not just those of media tracks as in
// chapterTrackOf. The comparison is by ID, so a second text track with the chapter track's own ID
// is not another one.
bool listsAnotherTextTrack(const std::vector<TrackInfo>& tracks, uint32_t chapterTrackId) {
    std::vector<uint32_t> others;
    for (const TrackInfo& track : tracks) {
        if (isTextHandler(track.handler) && track.id != chapterTrackId)
            others.push_back(track.id);
    }
    std::sort(others.begin(), others.end());
    for (const TrackInfo& track : tracks) {
        for (uint32_t id : track.chapterReferences) {
            if (std::binary_search(others.begin(), others.end(), id))
                return true;
        }
    }
    return false;
}

// The references come from traks, which also has the entries of tracks left out of tracks, so a
// reference in an unusable trak still counts. The indices come out ascending, as the binary search
// in referrersOf requires.
std::vector<size_t> listedTextTracksOf(const std::vector<TrackInfo>& tracks,
                                       const std::vector<TrakEntry>& traks) {
    std::set<uint32_t> listed;
    for (const TrakEntry& trak : traks)
        listed.insert(trak.chapterReferences.begin(), trak.chapterReferences.end());
    std::vector<size_t> text;
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (listed.count(tracks[i].id) && isTextHandler(tracks[i].handler))
            text.push_back(i);
    }
    return text;
}

}  // namespace

ChapterLinks findChapterLinks(const std::vector<TrackInfo>& tracks, const std::vector<TrakEntry>& traks) {
    ChapterLinks links;
    links.chapterTrack = chapterTrackOf(tracks);
    links.referrers = referrersOf(tracks, {});
    links.listedTextTracks = listedTextTracksOf(tracks, traks);
    // Must follow the assignment of listedTextTracks, which is the set of tracks taken as gone
    // here.
    links.referrersOnceReplaced = referrersOf(tracks, links.listedTextTracks);
    // The optional is tested first, since it may be dereferenced only when a chapter track was
    // found.
    links.listsAnotherTextTrack =
        links.chapterTrack && listsAnotherTextTrack(tracks, tracks[*links.chapterTrack].id);
    return links;
}

// The early return leaves onDisk and readable false and places empty, but timeScale is already
// filled in.
ChapterSamples readChapterSamples(const Box& trak, const TrackInfo& track) {
    ChapterSamples samples;
    samples.timeScale = track.timeScale;
    const Box* stbl = trak.find({fourCc("mdia"), fourCc("minf"), fourCc("stbl")});
    if (track.timeScale == 0 || !stbl || !stbl->isContainer)
        return samples;
    // One table left on disk, whichever it is, marks the samples as onDisk and keeps
    // readSamplePlaces from being called.
    samples.onDisk = std::any_of(stbl->children.begin(), stbl->children.end(),
                                 [](const Box& table) { return table.onDisk != nullptr; });
    // readSamplePlaces succeeds on tables that describe zero samples, so emptiness needs its own
    // test before the samples count as readable.
    samples.readable = !samples.onDisk && readSamplePlaces(*stbl, kMaxChapterCount, samples.places) &&
                       !samples.places.empty();
    return samples;
}

}  // namespace zel::mp4
