#include "mp4/chapters/chapter_references.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <unordered_map>

namespace zel::mp4 {

std::vector<const TrackInfo*> chapterReferrers(const Movie& movie) {
    // A track that a chap lists holds chapter data (a podcast's chapter
    // images), not media: a reference of its own would make readers take
    // it for a video stream.
    std::set<uint32_t> chapterData;
    for (const TrackInfo& track : movie.tracks)
        chapterData.insert(track.chapterReferences.begin(), track.chapterReferences.end());
    std::vector<const TrackInfo*> media;
    for (const TrackInfo& track : movie.tracks) {
        if (isMediaHandler(track.handler) && !chapterData.count(track.id))
            media.push_back(&track);
    }
    std::vector<const TrackInfo*> referrers;
    std::copy_if(media.begin(), media.end(), std::back_inserter(referrers),
                 [](const TrackInfo* track) { return track->enabled; });
    if (referrers.empty() && !media.empty())
        referrers.push_back(media.front());
    return referrers;
}

const TrackInfo* findChapterTrack(const Movie& movie) {
    // Indexed once: a hostile `chap` may list millions of IDs beside many tracks.
    std::unordered_map<uint32_t, const TrackInfo*> textTracks;
    for (const TrackInfo& track : movie.tracks) {
        if (isTextHandler(track.handler))
            textTracks.emplace(track.id, &track);
    }
    if (textTracks.empty())
        return nullptr;
    for (const TrackInfo& track : movie.tracks) {
        if (!isMediaHandler(track.handler))
            continue;
        for (uint32_t id : track.chapterReferences) {
            auto found = textTracks.find(id);
            if (found != textTracks.end())
                return found->second;
        }
    }
    return nullptr;
}

}  // namespace zel::mp4
