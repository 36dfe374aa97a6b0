/*
 * Decides whether setChapters can leave a chapter form untouched. Both checks look at the
 * structure first, since a write would also tidy up extra tracks, missing references or a badly
 * placed list, and then compare contents. The wanted list is first brought to its stored form,
 * because cut titles or clamped durations would otherwise never equal what is read back.
 */
#include "mp4/chapters/chapter_matching.h"

#include <algorithm>

#include "mp4/chapters/chapter_references.h"
#include "mp4/chapters/chapter_text.h"
#include "mp4/chapters/chapter_track_reader.h"
#include "mp4/chapters/nero_chapters.h"
#include "mp4/items/user_data.h"
#include "mp4/tracks/tracks.h"

namespace zel::mp4 {

namespace {

// The chapters as a new chapter track stores them: titles cut to the longest
// a sample holds, each duration at most a 32-bit sample delta.
ChapterList asStoredInTrack(const ChapterList& chapters) {
    ChapterList stored;
    stored.reserve(chapters.size());
    for (const ChapterMark& chapter : chapters) {
        // For example, a duration of 5,000,000,000 ms is compared as 4,294,967,295.
        stored.push_back({cutAtUtf8Boundary(chapter.title, kMaxChapterTitleBytes),
                          std::min<uint64_t>(chapter.durationMs, UINT32_MAX)});
    }
    return stored;
}

bool sameChapters(const ChapterList& a, const ChapterList& b) {
    // With both end iterators given, std::equal also compares lengths, so a list that is only the
    // beginning of the other does not match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ChapterMark& x, const ChapterMark& y) {
        return x.title == y.title && x.durationMs == y.durationMs;
    });
}

bool sameNeroChapters(const std::vector<NeroChapter>& a, const std::vector<NeroChapter>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const NeroChapter& x, const NeroChapter& y) {
        return x.start100ns == y.start100ns && x.title == y.title;
    });
}

// Whether a `chap` reference of any track names a `text` track other than
// the one with this ID: a write would remove it.
bool referencesAnotherTextTrack(const std::vector<TrackInfo>& tracks, uint32_t chapterTrackId) {
    std::vector<uint32_t> others;
    for (const TrackInfo& track : tracks) {
        if (isTextHandler(track.handler) && track.id != chapterTrackId)
            others.push_back(track.id);
    }
    // binary_search below needs sorted IDs.
    std::sort(others.begin(), others.end());
    for (const TrackInfo& track : tracks) {
        for (uint32_t id : chapterReferences(*track.trak)) {
            if (std::binary_search(others.begin(), others.end(), id))
                return true;
        }
    }
    return false;
}

}  // namespace

bool qtChaptersMatch(Mp4File& file, const ChapterList& chapters) {
    std::vector<TrackInfo> tracks = usableTracks(file.moov);
    const TrackInfo* chapterTrack = findChapterTrack(tracks);
    std::vector<const TrackInfo*> referrers = chapterReferrers(tracks);
    if (!chapterTrack || referrers.empty() || referencesAnotherTextTrack(tracks, chapterTrack->id))
        return false;
    // One referrer without the reference is enough to fail: a write would add it there, so the
    // file would change.
    for (const TrackInfo* referrer : referrers) {
        std::vector<uint32_t> ids = chapterReferences(*referrer->trak);
        if (std::find(ids.begin(), ids.end(), chapterTrack->id) == ids.end())
            return false;
    }
    ChapterList existing;
    // readQtChapters also reads samples queued for the next save, so a list set twice before
    // saving can match as well.
    return readQtChapters(file, existing) && sameChapters(existing, asStoredInTrack(chapters));
}

bool neroChaptersMatch(const Box& moov, const ChapterList& chapters) {
    const Box* udta = findUserData(moov);
    if (!udta)
        return false;
    const Box* chpl = nullptr;
    bool behindVersionlessMeta = false;
    bool versionlessMetaSeen = false;
    for (const Box& box : udta->children) {
        versionlessMetaSeen = versionlessMetaSeen || isVersionlessMeta(box);
        if (box.type != fourCc("chpl"))
            continue;
        // A second `chpl` means a write would change the file, as it removes them all and inserts
        // one.
        if (chpl || box.isContainer)
            return false;
        chpl = &box;
        // Takes the flag as it stands at the `chpl`, so only an earlier `meta` counts: the order
        // meta, chpl fails, while chpl, meta passes.
        behindVersionlessMeta = versionlessMetaSeen;
    }
    std::vector<NeroChapter> existing;
    std::vector<NeroChapter> wanted;
    if (!chpl || behindVersionlessMeta || !parseNeroChapters(chpl->payload, existing))
        return false;
    // Building and parsing the wanted list puts it through the same format as the stored one, so
    // both sides carry the same limits and rounding.
    parseNeroChapters(buildNeroChapters(chapters), wanted);
    return sameNeroChapters(existing, wanted);
}

}  // namespace zel::mp4
