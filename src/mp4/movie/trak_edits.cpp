/*
 * Applies one edit to a `moov` in a fixed order: take out the removed `trak` boxes, filter the
 * chapter references of those that stay, add the new `trak`, then read the movie again. Ordinals
 * in the edit count `trak` boxes as they stood before it, so they are translated once boxes have
 * gone. The movie passed in must match the `moov` on entry, because its entries size and index the
 * tables used here.
 */
#include "mp4/movie/trak_edits.h"

#include <algorithm>
#include <set>

#include "mp4/boxes/big_endian.h"

namespace zel::mp4 {

namespace {

bool isChapterBox(const Box& box) {
    return box.type == fourCc("chap") && !box.isContainer;
}

// Keeps the entries of a `chap` payload that `keep` accepts; a partial
// trailing entry is dropped with the rest.
template <typename Keep>
void filterChapterBox(Box& chap, const Keep& keep) {
    PayloadBytes kept;
    for (size_t at = 0; at + 4 <= chap.payload.size(); at += 4) {
        uint32_t id = readU32(chap.payload.data() + at);
        if (keep(id))
            appendU32(kept, id);
    }
    chap.payload = std::move(kept);
}

template <typename Keep>
void filterTrakReferences(Box& trak, const Keep& keep) {
    auto isEmptyChapterBox = [](const Box& reference) {
        return isChapterBox(reference) && reference.payload.empty();
    };
    std::vector<Box>& trakChildren = trak.children;
    // Runs from the back, so erasing a `tref` does not shift the children still to be visited.
    for (size_t i = trakChildren.size(); i-- > 0;) {
        Box& tref = trakChildren[i];
        if (tref.type != fourCc("tref") || !tref.isContainer)
            continue;
        std::vector<Box>& references = tref.children;
        // Tells a `tref` emptied here from one that was empty already, which stays.
        size_t before = references.size();
        for (Box& reference : references) {
            if (isChapterBox(reference))
                filterChapterBox(reference, keep);
        }
        references.erase(std::remove_if(references.begin(), references.end(), isEmptyChapterBox),
                         references.end());
        // A `tref` that held only chapter references goes with them.
        if (references.empty() && before != 0 && tref.payload.empty())
            trakChildren.erase(trakChildren.begin() + long(i));
    }
}

void addChapterReference(Box& trak, uint32_t trackId) {
    Box* tref = trak.child(fourCc("tref"));
    if (!tref) {
        // Without an `mdia`, the search gives the end and the `tref` becomes the last child.
        auto at = std::find_if(trak.children.begin(), trak.children.end(),
                               [](const Box& c) { return c.type == fourCc("mdia"); });
        // The pointer comes from the iterator that insert returns, since inserting may move the
        // children to new storage.
        tref = &*trak.children.insert(at, Box::container(fourCc("tref")));
    }
    // The new ID starts the list and the old ones follow: adding 9 to 5, 6 gives 9, 5, 6. Only the
    // first `chap` is changed.
    PayloadBytes ids;
    appendU32(ids, trackId);
    for (Box& reference : tref->children) {
        if (isChapterBox(reference)) {
            ids.insert(ids.end(), reference.payload.begin(), reference.payload.end());
            reference.payload = std::move(ids);
            return;
        }
    }
    tref->children.push_back(Box::leaf(fourCc("chap"), std::move(ids)));
}

}  // namespace

TrakEditResult editTraks(Box& moov, Movie& movie, TrakEdit edit) {
    TrakEditResult result;
    const uint64_t sizeBefore = moov.size();
    std::vector<bool> erased(movie.traks.size(), false);
    // An ordinal out of range throws here, before `moov` has been touched.
    for (size_t ordinal : edit.removedOrdinals) erased.at(ordinal) = true;
    // Built from the kept tracks rather than the removed ones, so an ID that a removed and a kept
    // `trak` share still counts as present. References to tracks that were missing before the edit
    // are dropped too.
    std::set<uint32_t> remaining;
    for (const TrakEntry& trak : movie.traks) {
        if (!erased[trak.trakOrdinal])
            remaining.insert(trak.id);
    }
    // Where each kept `trak` stands among the kept ones.
    std::vector<size_t> keptOrdinal(movie.traks.size(), 0);
    std::vector<Box> kept;
    kept.reserve(moov.children.size());
    size_t ordinal = 0;
    size_t keptTraks = 0;
    for (Box& box : moov.children) {
        if (!isTrak(box)) {
            kept.push_back(std::move(box));
        } else if (erased[ordinal++]) {
            result.removed.push_back(std::move(box));
        } else {
            // The test above has already advanced ordinal, hence the - 1. With ordinal 1 of 0, 1,
            // 2 removed, 0 maps to 0 and 2 maps to 1.
            keptOrdinal[ordinal - 1] = keptTraks++;
            kept.push_back(std::move(box));
        }
    }
    moov.children = std::move(kept);
    auto keep = [&](uint32_t id) { return remaining.count(id) != 0; };
    for (Box& box : moov.children) {
        if (isTrak(box))
            filterTrakReferences(box, keep);
    }
    // Compared before the addition, whose bytes would hide what was removed. Dropped references
    // shrink `moov` even when no `trak` went.
    result.removedAnything = moov.size() != sizeBefore;
    if (edit.added) {
        AddedTrak& added = *edit.added;
        std::vector<bool> refers(keptTraks, false);
        // A removed ordinal would still map to 0 and pick the first kept track, which is why
        // referrers must be among the kept ones.
        for (size_t referrer : added.referrerOrdinals) refers.at(keptOrdinal.at(referrer)) = true;
        std::vector<Box>& children = moov.children;
        size_t trak = 0;
        for (Box& box : children) {
            if (isTrak(box) && refers[trak++])
                addChapterReference(box, added.id);
        }
        // The base of a reverse iterator is the position just after its element, so the new `trak`
        // lands behind the last one, or at the front when there is none.
        auto lastTrak = std::find_if(children.rbegin(), children.rend(), isTrak);
        children.insert(lastTrak.base(), std::move(added.trak));
        writeMovieHeader(moov, added.movieDuration, added.nextTrackId);
    }
    // Comes last, as the movie's entries and ordinals describe the old boxes until then.
    rereadMovie(movie, moov);
    return result;
}

}  // namespace zel::mp4
