#include "tag_removal.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "cover_image.h"
#include "edit_cause.h"
#include "file_report.h"
#include "item_edit.h"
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
    const char* codes[2];        // the items they are (© is the byte 0xA9)
};

constexpr FieldRemoval kRemovals[] = {
    {"album_artist", [](const MP4Tags* t) { MP4TagsSetAlbumArtist(t, nullptr); }, {"albumArtist"}, {"aART"}},
    {"album", [](const MP4Tags* t) { MP4TagsSetAlbum(t, nullptr); }, {"album"}, {"\251alb"}},
    {"tracknum", [](const MP4Tags* t) { MP4TagsSetTrack(t, nullptr); }, {"track"}, {"trkn"}},
    {"artist", [](const MP4Tags* t) { MP4TagsSetArtist(t, nullptr); }, {"artist"}, {"\251ART"}},
    {"comment", [](const MP4Tags* t) { MP4TagsSetComments(t, nullptr); }, {"comments"}, {"\251cmt"}},
    {"compilation", [](const MP4Tags* t) { MP4TagsSetCompilation(t, nullptr); }, {"compilation"}, {"cpil"}},
    {"composer", [](const MP4Tags* t) { MP4TagsSetComposer(t, nullptr); }, {"composer"}, {"\251wrt"}},
    {"created", [](const MP4Tags* t) { MP4TagsSetReleaseDate(t, nullptr); }, {"releaseDate"}, {"\251day"}},
    {"disk", [](const MP4Tags* t) { MP4TagsSetDisk(t, nullptr); }, {"disk"}, {"disk"}},
    {"tool", [](const MP4Tags* t) { MP4TagsSetEncodingTool(t, nullptr); }, {"encodingTool"}, {"\251too"}},
    {"genre",
     [](const MP4Tags* t) {
         MP4TagsSetGenre(t, nullptr);
         MP4TagsSetGenreType(t, nullptr);
     },
     {"genre", "genreType"},
     {"\251gen", "gnre"}},
    {"name", [](const MP4Tags* t) { MP4TagsSetName(t, nullptr); }, {"name"}, {"\251nam"}},
    {"tempo", [](const MP4Tags* t) { MP4TagsSetTempo(t, nullptr); }, {"tempo"}, {"tmpo"}},
    {"writer", [](const MP4Tags* t) { MP4TagsSetComposer(t, nullptr); }, {"composer"}, {"\251wrt"}},
    {"group", [](const MP4Tags* t) { MP4TagsSetGrouping(t, nullptr); }, {"grouping"}, {"\251grp"}},
    {"encoder", [](const MP4Tags* t) { MP4TagsSetEncodedBy(t, nullptr); }, {"encodedBy"}, {"\251enc"}},
    {"gapless", [](const MP4Tags* t) { MP4TagsSetGapless(t, nullptr); }, {"gapless"}, {"pgap"}},
    // Not reached by any key: the store catalogue genre, cleared by --remove-all.
    {"", [](const MP4Tags* t) { MP4TagsSetGenreID(t, nullptr); }, {"genreID"}, {"geID"}},
};

bool removes(const TagRequest& request, const FieldRemoval& removal) {
    if (request.removeAll || (std::strcmp(removal.key, "genre") == 0 && request.writesKey("genre"))) {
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

// Whether the same run writes a value of the item again: what it sets is
// not a removal left undone.
bool rewrites(const TagRequest& request, const std::string& code, const std::optional<std::string>& name) {
    for (const FieldRemoval& field : kRemovals) {
        for (const char* fieldCode : field.codes) {
            if (fieldCode != nullptr && code == fieldCode && request.writesKey(field.key)) {
                return true;
            }
        }
    }
    if (code == "covr" && request.writesCover()) {
        return true;
    }
    for (const std::vector<ItemEdit>* edits : {&request.itemEdits, &request.copiedItems}) {
        for (const ItemEdit& edit : *edits) {
            if (edit.item.names(code, name)) {
                return true;
            }
        }
    }
    return false;
}

bool rewritesField(const TagRequest& request, const FieldRemoval& removal) {
    for (const char* code : removal.codes) {
        if (code != nullptr && rewrites(request, code, std::nullopt)) {
            return true;
        }
    }
    return false;
}

}  // namespace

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
            if (name != nullptr && removes(request, removal) && !rewritesField(request, removal) &&
                stillShown(*report, name)) {
                return std::string(name) + " is still there";
            }
        }
    }
    if ((request.removeAll || request.removeCovers) && !request.writesCover() && !report->artworks.empty()) {
        return std::string("the covers are still there");
    }
    for (const ItemReport& item : report->items.value_or(std::vector<ItemReport>())) {
        if (rewrites(request, item.code, item.name)) {
            continue;
        }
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

namespace {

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
// A system MP4v2 removes items through its generic item calls, one by one.
bool removeItems(const TagRequest& request, MP4FileHandle file) {
    if (request.removeAll) {
        return removeListedItems(file, MP4ItmfGetItems(file));
    }
    for (const ItemName& item : request.itemRemovals) {
        if (!removeNamedItems(file, item)) {
            return false;
        }
    }
    return true;
}
#endif

struct CoverImage {
    std::string bytes;
    MP4TagArtworkType type = MP4_ART_UNDEFINED;
};

// An image of the request, read before any file was edited.
CoverImage requestedCover(const TagRequest& request, const std::string& path) {
    const std::string& bytes = request.coverImages.at(path);
    return CoverImage{bytes, imageKind(bytes).value_or(MP4_ART_UNDEFINED)};
}

// The covers become: the request's first cover in place of the file's first
// (or the file's first), the file's others, then each added one. The tag set
// can only append, so every cover is added anew in that order.
void placeCovers(const TagRequest& request, const MP4Tags* tags) {
    std::vector<CoverImage> covers;
    for (uint32_t i = 0; tags->artwork && i < tags->artworkCount; ++i) {
        const char* bytes = static_cast<const char*>(tags->artwork[i].data);
        covers.push_back(
            {bytes ? std::string(bytes, tags->artwork[i].size) : std::string(), tags->artwork[i].type});
    }
    if (const std::string* first = request.firstCover()) {
        if (covers.empty()) {
            covers.push_back(requestedCover(request, *first));
        } else {
            covers.front() = requestedCover(request, *first);
        }
    }
    for (const std::string& path : request.addedCovers) {
        covers.push_back(requestedCover(request, path));
    }
    while (tags->artworkCount > 0) {
        MP4TagsRemoveArtwork(tags, tags->artworkCount - 1);
    }
    for (CoverImage& cover : covers) {
        MP4TagArtwork artwork{cover.bytes.data(), static_cast<uint32_t>(cover.bytes.size()), cover.type};
        MP4TagsAddArtwork(tags, &artwork);
    }
}

// Whether the request clears the genre only because it writes a new one.
bool onlyReplacesGenre(const TagRequest& request, const FieldRemoval& removal) {
    return std::strcmp(removal.key, "genre") == 0 && !request.removeAll && request.writesKey("genre") &&
           std::find(request.removals.begin(), request.removals.end(), "genre") == request.removals.end();
}

// A new genre goes to gnre (a known name, as its number) or to the text
// item; only the other one is cleared, so that a genre written again keeps
// its place in the item list, and a save that finds it as asked writes
// nothing.
void clearOtherGenre(const TagRequest& request, const MP4Tags* tags) {
    const std::string* value = nullptr;
    for (const TagEdit& edit : request.edits) {
        value = edit.key == "genre" ? &edit.value : value;
    }
    if (zelmp4_genre_number(value->c_str()) != 0) {
        MP4TagsSetGenre(tags, nullptr);
    } else {
        MP4TagsSetGenreType(tags, nullptr);
    }
}

}  // namespace

std::optional<std::string> applyRemovals(const TagRequest& request, MP4FileHandle file) {
    const std::unique_ptr<const MP4Tags, decltype(&MP4TagsFree)> tags(MP4TagsAlloc(), MP4TagsFree);
    if (!tags || !MP4TagsFetch(tags.get(), file)) {
        return std::string("its tags could not be read");
    }
    for (const FieldRemoval& removal : kRemovals) {
        if (onlyReplacesGenre(request, removal)) {
            clearOtherGenre(request, tags.get());
        } else if (removes(request, removal)) {
            removal.clear(tags.get());
        }
    }
    if (request.removeAll || request.removeCovers) {
        while (tags->artworkCount > 0) {
            MP4TagsRemoveArtwork(tags.get(), tags->artworkCount - 1);
        }
    }
    if (!request.addedCovers.empty()) {
        placeCovers(request, tags.get());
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

}  // namespace zel::tool
