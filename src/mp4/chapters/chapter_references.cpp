/*
 * Connects chapter tracks to media tracks by reading and rewriting the ID lists in `tref/chap`
 * boxes. The two lookups work on a TrackInfo list and return pointers into it, so that list must
 * outlive the result; the two edits change the box tree in place. The lookups and the removal
 * gather IDs through chapterReferences and so agree on what counts as a reference.
 */
#include "mp4/chapters/chapter_references.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>
#include <unordered_map>

#include "mp4/boxes/big_endian.h"
#include "mp4/chapters/chapter_movie_header.h"

namespace zel::mp4 {

namespace {

// `name` must be in lower case, since only the handler's bytes are folded. The first character
// sits in the top byte: i = 0 shifts by 24, i = 3 by 0.
bool sameHandler(FourCc handler, const char* name) {
    for (int i = 0; i < 4; ++i) {
        unsigned char c = uint8_t(handler >> (24 - 8 * i));
        if (std::tolower(c) != name[i])
            return false;
    }
    return true;
}

// `tkhd` flags: the low three bytes after the version byte; 0x1 is enabled.
bool isEnabledTrack(const Box& trak) {
    const Box* tkhd = trak.child(fourCc("tkhd"));
    return tkhd && !tkhd->isContainer && tkhd->payload.size() >= 4 && (tkhd->payload[3] & 0x1) != 0;
}

// Callers read the payload as a list of IDs, so a `chap` held as a container does not count.
bool isChapterBox(const Box& box) {
    return box.type == fourCc("chap") && !box.isContainer;
}

// Keeps the entries of a `chap` payload that `keep` accepts; a partial
// trailing entry is dropped with the rest.
template <typename Keep>
void filterChapterBox(Box& chap, Keep keep) {
    std::vector<uint8_t> kept;
    for (size_t at = 0; at + 4 <= chap.payload.size(); at += 4) {
        uint32_t id = readU32(chap.payload.data() + at);
        if (keep(id))
            appendU32(kept, id);
    }
    chap.payload = std::move(kept);
}

}  // namespace

bool isMediaHandler(FourCc handler) {
    return sameHandler(handler, "vide") || sameHandler(handler, "soun");
}
bool isTextHandler(FourCc handler) {
    return sameHandler(handler, "text");
}

// Takes two passes, because a `chap` may list a track that stands before or after its own. If
// video track 1 lists video track 3, the set is {3} and the result holds track 1 alone, even when
// both are enabled.
std::vector<const TrackInfo*> chapterReferrers(const std::vector<TrackInfo>& tracks) {
    // A track that a chap lists holds chapter data (a podcast's chapter
    // images), not media: a reference of its own would make readers take
    // it for a video stream.
    std::set<uint32_t> chapterData;
    // A `chap` counts here whatever the handler of the track that holds it.
    for (const TrackInfo& track : tracks) {
        for (uint32_t id : chapterReferences(*track.trak)) chapterData.insert(id);
    }
    std::vector<const TrackInfo*> media;
    for (const TrackInfo& track : tracks) {
        if (isMediaHandler(track.handler) && !chapterData.count(track.id))
            media.push_back(&track);
    }
    std::vector<const TrackInfo*> referrers;
    std::copy_if(media.begin(), media.end(), std::back_inserter(referrers),
                 [](const TrackInfo* track) { return isEnabledTrack(*track->trak); });
    if (referrers.empty() && !media.empty())
        referrers.push_back(media.front());
    return referrers;
}

// The order of the media tracks and of the IDs in their `chap` decides, not that of the text
// tracks: if the first media track lists 9, 4 and both are text tracks, 9 is returned. IDs of
// other tracks are passed over, so chapter images may be listed ahead of the titles.
const TrackInfo* findChapterTrack(const std::vector<TrackInfo>& tracks) {
    // Indexed once: a hostile `chap` may list millions of IDs beside many tracks.
    std::unordered_map<uint32_t, const TrackInfo*> textTracks;
    for (const TrackInfo& track : tracks) {
        // emplace keeps an existing entry, so the first of two text tracks with the same ID wins.
        if (isTextHandler(track.handler))
            textTracks.emplace(track.id, &track);
    }
    if (textTracks.empty())
        return nullptr;
    for (const TrackInfo& track : tracks) {
        if (!isMediaHandler(track.handler))
            continue;
        for (uint32_t id : chapterReferences(*track.trak)) {
            auto found = textTracks.find(id);
            if (found != textTracks.end())
                return found->second;
        }
    }
    return nullptr;
}

// A tail shorter than 4 bytes is ignored: a 10-byte payload gives two IDs. Duplicates and IDs
// without a track are returned too, so callers match them against the tracks they know.
std::vector<uint32_t> chapterReferences(const Box& trak) {
    std::vector<uint32_t> ids;
    const Box* tref = trak.child(fourCc("tref"));
    if (!tref || !tref->isContainer)
        return ids;
    for (const Box& reference : tref->children) {
        if (!isChapterBox(reference))
            continue;
        for (size_t at = 0; at + 4 <= reference.payload.size(); at += 4)
            ids.push_back(readU32(reference.payload.data() + at));
    }
    return ids;
}

// The order of steps matters: collect the references while the lists are complete, erase the text
// tracks, then filter the lists. If a `chap` lists text track 3 and video track 4, track 3 goes
// and the `chap` keeps 4. Erasing shifts the boxes behind, so pointers to children of `moov` taken
// earlier must not be used afterwards.
std::vector<uint32_t> removeQtChapterTracks(Box& moov) {
    std::set<uint32_t> referenced;
    for (const Box& box : moov.children) {
        if (box.type == fourCc("trak") && box.isContainer) {
            for (uint32_t id : chapterReferences(box)) referenced.insert(id);
        }
    }
    std::vector<uint32_t> removed;
    auto isChapterTrack = [&](Box& box) {
        TrackInfo track;
        if (box.type != fourCc("trak") || !box.isContainer || !readTrackInfo(box, track))
            return false;
        if (!referenced.count(track.id) || !isTextHandler(track.handler))
            return false;
        removed.push_back(track.id);
        return true;
    };
    std::vector<Box>& children = moov.children;
    children.erase(std::remove_if(children.begin(), children.end(), isChapterTrack), children.end());

    // Built after the erase, so a removed ID is missing here just like one that never had a track.
    std::set<uint32_t> remaining;
    for (const Box& box : children) {
        if (box.type == fourCc("trak") && box.isContainer)
            remaining.insert(trakTrackId(box));
    }
    auto isEmptyChapterBox = [](const Box& reference) {
        return isChapterBox(reference) && reference.payload.empty();
    };
    for (Box& box : children) {
        if (box.type != fourCc("trak") || !box.isContainer)
            continue;
        std::vector<Box>& trakChildren = box.children;
        // Counts down so that erasing entry i leaves the indices still to be visited unchanged.
        for (size_t i = trakChildren.size(); i-- > 0;) {
            Box& tref = trakChildren[i];
            if (tref.type != fourCc("tref") || !tref.isContainer)
                continue;
            std::vector<Box>& references = tref.children;
            // Tells a `tref` emptied by this filter from one that was empty before, which stays.
            size_t before = references.size();
            for (Box& reference : references) {
                if (isChapterBox(reference))
                    filterChapterBox(reference, [&](uint32_t id) { return remaining.count(id) != 0; });
            }
            references.erase(std::remove_if(references.begin(), references.end(), isEmptyChapterBox),
                             references.end());
            // A `tref` that held only chapter references goes with them.
            if (references.empty() && before != 0 && tref.payload.empty())
                trakChildren.erase(trakChildren.begin() + long(i));
        }
    }
    return removed;
}

// The front position matters because findChapterTrack takes the first text track listed: adding 7
// to a `chap` with 5 gives 7, 5, and 7 is found.
void addChapterReference(Box& trak, uint32_t trackId) {
    Box* tref = trak.child(fourCc("tref"));
    if (!tref) {
        auto at = std::find_if(trak.children.begin(), trak.children.end(),
                               [](const Box& c) { return c.type == fourCc("mdia"); });
        // Inserting may move the children, so the pointer comes from the returned iterator.
        // Without an `mdia`, `at` is the end and the `tref` is appended.
        tref = &*trak.children.insert(at, Box::container(fourCc("tref")));
    }
    for (Box& reference : tref->children) {
        if (isChapterBox(reference)) {
            std::vector<uint8_t> ids;
            appendU32(ids, trackId);
            ids.insert(ids.end(), reference.payload.begin(), reference.payload.end());
            reference.payload = std::move(ids);
            return;
        }
    }
    std::vector<uint8_t> ids;
    appendU32(ids, trackId);
    tref->children.push_back(Box::leaf(fourCc("chap"), std::move(ids)));
}

}  // namespace zel::mp4
