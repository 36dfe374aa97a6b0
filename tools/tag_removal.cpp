#include "tag_removal.h"

#include <cstring>
#include <memory>

#include "cover_image.h"
#include "edit_cause.h"
#include "editor/tag_keys.h"
#include "file_report.h"
#include "mp4/container.h"
#include "utf8_text.h"
#ifndef ZEL_SYSTEM_MP4V2
#include "mp4/items/item_removal.h"
#endif

namespace zel::tool {
namespace {

// Each field a key's item lives in, by key; the genre is either a number
// (`gnre`) or free text (`©gen`), so removing it clears both.
struct FieldRemoval {
    const char* key;
    void (*clear)(const MP4Tags*);
    const char* reportNames[2];  // the fields of the file report left empty
};

constexpr FieldRemoval kRemovals[] = {
    {"album_artist", [](const MP4Tags* t) { MP4TagsSetAlbumArtist(t, nullptr); }, {"albumArtist"}},
    {"album", [](const MP4Tags* t) { MP4TagsSetAlbum(t, nullptr); }, {"album"}},
    {"tracknum", [](const MP4Tags* t) { MP4TagsSetTrack(t, nullptr); }, {"track"}},
    {"artist", [](const MP4Tags* t) { MP4TagsSetArtist(t, nullptr); }, {"artist"}},
    {"comment", [](const MP4Tags* t) { MP4TagsSetComments(t, nullptr); }, {"comments"}},
    {"compilation", [](const MP4Tags* t) { MP4TagsSetCompilation(t, nullptr); }, {"compilation"}},
    {"composer", [](const MP4Tags* t) { MP4TagsSetComposer(t, nullptr); }, {"composer"}},
    {"created", [](const MP4Tags* t) { MP4TagsSetReleaseDate(t, nullptr); }, {"releaseDate"}},
    {"disk", [](const MP4Tags* t) { MP4TagsSetDisk(t, nullptr); }, {"disk"}},
    {"tool", [](const MP4Tags* t) { MP4TagsSetEncodingTool(t, nullptr); }, {"encodingTool"}},
    {"genre",
     [](const MP4Tags* t) {
         MP4TagsSetGenre(t, nullptr);
         MP4TagsSetGenreType(t, nullptr);
     },
     {"genre", "genreType"}},
    {"name", [](const MP4Tags* t) { MP4TagsSetName(t, nullptr); }, {"name"}},
    {"tempo", [](const MP4Tags* t) { MP4TagsSetTempo(t, nullptr); }, {"tempo"}},
    {"writer", [](const MP4Tags* t) { MP4TagsSetComposer(t, nullptr); }, {"composer"}},
    {"group", [](const MP4Tags* t) { MP4TagsSetGrouping(t, nullptr); }, {"grouping"}},
    {"encoder", [](const MP4Tags* t) { MP4TagsSetEncodedBy(t, nullptr); }, {"encodedBy"}},
    {"gapless", [](const MP4Tags* t) { MP4TagsSetGapless(t, nullptr); }, {"gapless"}},
    // Not reached by any key: the store catalogue genre, cleared by --remove-all.
    {"", [](const MP4Tags* t) { MP4TagsSetGenreID(t, nullptr); }, {"genreID"}},
};

bool removes(const TagRequest& request, const FieldRemoval& removal) {
    if (request.removeAll) {
        return true;
    }
    for (const std::string& key : request.removals) {
        if (key == removal.key) {
            return true;
        }
    }
    return false;
}

bool stillShown(const FileReport& report, const char* name) {
    for (const auto& [field, text] : report.tags.texts) {
        if (std::strcmp(field, name) == 0) {
            return text.has_value();
        }
    }
    const TagReport& tags = report.tags;
    const std::string field = name;
    return (field == "track" && tags.track) || (field == "disk" && tags.disk) ||
           (field == "tempo" && tags.tempo) || (field == "genreType" && tags.genreType) ||
           (field == "genreID" && tags.genreID) || (field == "compilation" && tags.compilation) ||
           (field == "gapless" && tags.gapless);
}

// The exports and the layer may differ (a system MP4v2 reports no cause), so
// the file read back has the last word.
std::optional<std::string> findKeptItem(const TagRequest& request, const std::string& path) {
    ReportParts parts;
    parts.tracks = false;
    parts.digests = false;
    parts.chapters = false;
    const std::optional<FileReport> report = readFileReport(path.c_str(), parts);
    if (!report) {
        return std::string("the file no longer opens");
    }
    for (const FieldRemoval& removal : kRemovals) {
        for (const char* name : removal.reportNames) {
            if (name != nullptr && removes(request, removal) && stillShown(*report, name)) {
                return std::string(name) + " is still there";
            }
        }
    }
    if ((request.removeAll || request.removeCovers) && request.addedCovers.empty() &&
        !report->artworks.empty()) {
        return std::string("the covers are still there");
    }
    for (const ItemReport& item : report->items.value_or(std::vector<ItemReport>())) {
        if (request.removeAll) {
            return "item " + latin1ToUtf8(item.code) + (item.name ? " " + *item.name : "") +
                   " is still there";
        }
        for (const ItemName& removal : request.itemRemovals) {
            if (removal.names(item.code, item.name)) {
                return removal.given + " is still there";
            }
        }
    }
    return std::nullopt;
}

#ifndef ZEL_SYSTEM_MP4V2
bool removeItems(const TagRequest& request, MP4FileHandle file) {
    if (request.removeAll) {
        return ZelMp4RemoveAllItems(file, nullptr);
    }
    std::vector<ZelMp4ItemSelector> selectors;
    for (const ItemName& item : request.itemRemovals) {
        ZelMp4ItemSelector selector{};
        item.code.copy(selector.code, 4);
        selector.mean = item.isFreeform() ? item.mean.c_str() : nullptr;
        selector.name = item.isFreeform() ? item.name.c_str() : nullptr;
        selectors.push_back(selector);
    }
    return ZelMp4RemoveItems(file, selectors.data(), selectors.size(), nullptr);
}
#else
// A system MP4v2 offers no way to remove an item its tag set does not model:
// --remove-all clears what the tag set holds, and item removals are refused.
bool removeItems(const TagRequest&, MP4FileHandle) {
    return true;
}
#endif

uint32_t coverCount(const std::string& path) {
    const MP4FileHandle file = MP4Read(path.c_str());
    if (file == MP4_INVALID_FILE_HANDLE) {
        return 0;
    }
    const std::unique_ptr<const MP4Tags, decltype(&MP4TagsFree)> tags(MP4TagsAlloc(), MP4TagsFree);
    const uint32_t count = tags && MP4TagsFetch(tags.get(), file) ? tags->artworkCount : 0;
    MP4Close(file, 0);
    return count;
}

struct CoverImage {
    std::string bytes;
    MP4TagArtworkType type = MP4_ART_UNDEFINED;
};

std::optional<CoverImage> readCover(const std::string& path) {
    std::optional<std::string> bytes = readImageFile(path);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    const MP4TagArtworkType type = imageKind(*bytes).value_or(MP4_ART_UNDEFINED);
    return CoverImage{std::move(*bytes), type};
}

// The covers become: the request's first cover in place of the file's first
// (or the file's first), the file's others, then each added one. The tag set
// can only append, so every cover is added anew in that order.
std::optional<std::string> placeCovers(const TagRequest& request, const MP4Tags* tags) {
    std::vector<CoverImage> covers;
    for (uint32_t i = 0; tags->artwork && i < tags->artworkCount; ++i) {
        const char* bytes = static_cast<const char*>(tags->artwork[i].data);
        covers.push_back(
            {bytes ? std::string(bytes, tags->artwork[i].size) : std::string(), tags->artwork[i].type});
    }
    if (const std::string* first = request.firstCover()) {
        std::optional<CoverImage> image = readCover(*first);
        if (!image) {
            return "cannot read cover image '" + *first + "'";
        }
        if (covers.empty()) {
            covers.push_back(std::move(*image));
        } else {
            covers.front() = std::move(*image);
        }
    }
    for (const std::string& path : request.addedCovers) {
        std::optional<CoverImage> image = readCover(path);
        if (!image) {
            return "cannot read cover image '" + path + "'";
        }
        covers.push_back(std::move(*image));
    }
    while (tags->artworkCount > 0) {
        MP4TagsRemoveArtwork(tags, tags->artworkCount - 1);
    }
    for (CoverImage& cover : covers) {
        MP4TagArtwork artwork{cover.bytes.data(), static_cast<uint32_t>(cover.bytes.size()), cover.type};
        MP4TagsAddArtwork(tags, &artwork);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> applyLayerEdits(const TagRequest& request, MP4FileHandle file,
                                           uint32_t* coversWanted) {
#ifdef ZEL_SYSTEM_MP4V2
    if (!request.itemRemovals.empty()) {
        return std::string("removing an item by its code needs the project's container layer");
    }
#endif
    const std::unique_ptr<const MP4Tags, decltype(&MP4TagsFree)> tags(MP4TagsAlloc(), MP4TagsFree);
    if (!tags || !MP4TagsFetch(tags.get(), file)) {
        return std::string("its tags could not be read");
    }
    for (const FieldRemoval& removal : kRemovals) {
        if (removes(request, removal)) {
            removal.clear(tags.get());
        }
    }
    if (request.removeAll || request.removeCovers) {
        while (tags->artworkCount > 0) {
            MP4TagsRemoveArtwork(tags.get(), tags->artworkCount - 1);
        }
    }
    *coversWanted = tags->artworkCount + static_cast<uint32_t>(request.addedCovers.size()) +
                    (tags->artworkCount == 0 && request.firstCover() != nullptr ? 1 : 0);
    if (!request.addedCovers.empty()) {
        if (std::optional<std::string> unread = placeCovers(request, tags.get())) {
            return unread;
        }
    }
    if (!MP4TagsStore(tags.get(), file)) {
        return std::string("the container layer refused the changed tags");
    }
    // After the store: it writes back only the fields the tag set models, so
    // the items removed here stay removed.
    if (!removeItems(request, file)) {
        return std::string("the container layer could not remove the items");
    }
    return std::nullopt;
}

std::optional<std::string> removeTags(const TagRequest& request, const std::string& path) {
    const MP4FileHandle file = MP4Modify(path.c_str(), 0);
    if (file == MP4_INVALID_FILE_HANDLE) {
        return findEditBlocker(path).value_or("it could not be opened for modification");
    }
    uint32_t coversWanted = 0;
    const std::optional<std::string> refused = applyLayerEdits(request, file, &coversWanted);
    // The close saves what was applied: nothing when the tag store was not
    // reached, the store when a later step failed.
    MP4Close(file, 0);
    if (std::optional<std::string> cause = lastSaveFailure()) {
        return cause;
    }
    if (refused) {
        return refused;
    }
    if (std::optional<std::string> kept = findKeptItem(request, path)) {
        return kept;
    }
    if (!request.addedCovers.empty() && coverCount(path) != coversWanted) {
        return std::string("the added covers are not there");
    }
    return std::nullopt;
}

}  // namespace zel::tool
