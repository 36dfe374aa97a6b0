#include "mp4/chapters/chapter_decision.h"

#include <algorithm>
#include <utility>

#include "mp4/movie/media_time.h"

namespace zel::mp4 {

namespace {

// A duration as a new chapter track stores it: at most a 32-bit sample
// delta (titles are at most kMaxChapterTitleBytes already).
uint64_t storedInTrack(uint64_t durationMs) {
    return std::min<uint64_t>(durationMs, UINT32_MAX);
}

// Whether a chapter track holding `held` holds `chapters` as a new one would
// store them; compared in place, so that a long list is not copied for it.
bool holdsAsStored(const ChapterList& held, const ChapterList& chapters) {
    return std::equal(held.begin(), held.end(), chapters.begin(), chapters.end(),
                      [](const ChapterMark& x, const ChapterMark& y) {
                          return x.title == y.title && x.durationMs == storedInTrack(y.durationMs);
                      });
}

bool sameNeroChapters(const std::vector<NeroChapter>& a, const std::vector<NeroChapter>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const NeroChapter& x, const NeroChapter& y) {
        return x.start100ns == y.start100ns && x.title == y.title;
    });
}

// The replaced chapter track's ID when no `trak` left takes it; else an ID
// that no `trak` uses and that mvhd's next track ID allows; 0 when none is.
uint32_t newChapterTrackId(const std::vector<uint32_t>& remainingIds, uint32_t replacedId,
                           uint32_t nextTrackId) {
    if (replacedId != 0 &&
        std::find(remainingIds.begin(), remainingIds.end(), replacedId) == remainingIds.end())
        return replacedId;
    const uint32_t highest =
        remainingIds.empty() ? 0 : *std::max_element(remainingIds.begin(), remainingIds.end());
    if (highest == UINT32_MAX)
        return 0;
    uint32_t id = highest + 1;
    // UINT32_MAX in mvhd says no ID is known to be free; one past the
    // highest in use then serves.
    if (nextTrackId != UINT32_MAX && nextTrackId > id)
        id = nextTrackId;
    return id;
}

// Removes the listed text tracks and, for a list, writes a chapter track
// in their place.
QtChapterPlan planQt(const QtChapterFacts& facts, ChapterList chapters, bool keepMovieLength) {
    QtChapterPlan plan;
    plan.replace = true;
    plan.removedOrdinals = facts.listedOrdinals;
    plan.removedIds = facts.listedIds;
    // The chapter track may go and come back: the ID of the one readers
    // took, else of the first removed, is kept.
    const std::vector<uint32_t>& removed = facts.listedIds;
    uint32_t replacedId = removed.empty() ? 0 : removed.front();
    if (facts.readersTrackId != 0 &&
        std::find(removed.begin(), removed.end(), facts.readersTrackId) != removed.end())
        replacedId = facts.readersTrackId;
    // Marked, not searched: a hostile `moov` may hold many thousands of traks.
    std::vector<bool> gone(facts.trakIds.size(), false);
    for (size_t ordinal : facts.listedOrdinals) gone.at(ordinal) = true;
    std::vector<uint32_t> remainingIds;
    for (size_t ordinal = 0; ordinal < facts.trakIds.size(); ++ordinal) {
        if (!gone[ordinal])
            remainingIds.push_back(facts.trakIds[ordinal]);
    }
    const MovieHeader& header = facts.movieHeader;
    plan.trackId = newChapterTrackId(remainingIds, replacedId, header.nextTrackId);
    plan.referrerOrdinals = facts.referrerOrdinals;
    plan.write = !chapters.empty() && !facts.initSegment && facts.hasMovieHeader &&
                 !plan.referrerOrdinals.empty() && plan.trackId != 0;
    if (!plan.write)
        return plan;
    plan.chapters = std::move(chapters);
    for (ChapterMark& chapter : plan.chapters) chapter.durationMs = storedInTrack(chapter.durationMs);
    uint64_t lengthMs = 0;
    for (const ChapterMark& chapter : plan.chapters) lengthMs += chapter.durationMs;
    plan.trackDuration = msToMovieTime(lengthMs, header.timeScale);
    plan.movieDuration = keepMovieLength ? header.duration : std::max(header.duration, plan.trackDuration);
    plan.nextTrackId =
        plan.trackId == UINT32_MAX ? plan.trackId : std::max(header.nextTrackId, plan.trackId + 1);
    return plan;
}

MP4ChapterType formsHeld(bool qt, bool nero) {
    if (qt && nero)
        return MP4ChapterTypeAny;
    return qt ? MP4ChapterTypeQt : nero ? MP4ChapterTypeNero : MP4ChapterTypeNone;
}

}  // namespace

void boundBy(ChapterList& chapters, uint64_t endMs) {
    if (endMs == 0)
        return;
    uint64_t start = 0;
    size_t kept = 0;
    for (; kept < chapters.size() && start < endMs; ++kept) {
        ChapterMark& chapter = chapters[kept];
        chapter.durationMs = std::min(chapter.durationMs, endMs - start);
        start += chapter.durationMs;
    }
    chapters.erase(chapters.begin() + ptrdiff_t(kept), chapters.end());
}

ChapterPlan decideChapters(const ChapterFacts& facts, MP4ChapterType kind, ChapterList chapters) {
    ChapterPlan plan;
    boundBy(chapters, facts.endMs);
    const bool keepQt = includesQt(kind) && !chapters.empty() && facts.qt.soleList &&
                        holdsAsStored(*facts.qt.soleList, chapters);
    std::vector<uint8_t> neroBody;
    std::vector<NeroChapter> neroWanted;
    if (includesNero(kind) && !chapters.empty()) {
        neroBody = buildNeroChapters(chapters);
        parseNeroChapters(neroBody, neroWanted);
    }
    const bool keepNero = includesNero(kind) && !chapters.empty() && facts.nero.soleList &&
                          sameNeroChapters(*facts.nero.soleList, neroWanted);
    const bool any = !chapters.empty();
    if (includesNero(kind) && !keepNero) {
        plan.nero.replace = true;
        plan.nero.write = any;
        plan.nero.body = std::move(neroBody);
    }
    // The plan takes the list over: it is not needed beside it.
    if (includesQt(kind) && !keepQt)
        plan.qt = planQt(facts.qt, std::move(chapters), facts.endMs != 0);
    if (any)
        plan.result = formsHeld(keepQt || plan.qt.write, keepNero || plan.nero.write);
    return plan;
}

}  // namespace zel::mp4
