#include "tag_removal.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "file_report.h"
#include "utf8_text.h"

namespace zel::tool {
namespace {

// Each field a key's item lives in, by key; the genre is either a number
// (`gnre`) or free text (`©gen`), so removing it clears both.
struct FieldRemoval {
    const char* key;
    const char* reportNames[2];  // the fields of the file report left empty
    const char* codes[2];        // the items they are (© is the byte 0xA9)
};

constexpr FieldRemoval kRemovals[] = {
    {"album_artist", {"albumArtist"}, {"aART"}},
    {"album", {"album"}, {"\251alb"}},
    {"tracknum", {"track"}, {"trkn"}},
    {"artist", {"artist"}, {"\251ART"}},
    {"comment", {"comments"}, {"\251cmt"}},
    {"compilation", {"compilation"}, {"cpil"}},
    {"composer", {"composer"}, {"\251wrt"}},
    {"created", {"releaseDate"}, {"\251day"}},
    {"disk", {"disk"}, {"disk"}},
    {"tool", {"encodingTool"}, {"\251too"}},
    {"genre", {"genre", "genreType"}, {"\251gen", "gnre"}},
    {"name", {"name"}, {"\251nam"}},
    {"tempo", {"tempo"}, {"tmpo"}},
    {"writer", {"composer"}, {"\251wrt"}},
    {"group", {"grouping"}, {"\251grp"}},
    {"encoder", {"encodedBy"}, {"\251enc"}},
    {"gapless", {"gapless"}, {"pgap"}},
    // Not reached by any key: the store catalogue genre, cleared by --remove-all.
    {"", {"genreID"}, {"geID"}},
};

// Writing a genre counts as removing it too. With genre=X on a file that holds `gnre`, both forms
// are cleared first, so the old number cannot remain beside the new text.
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

// Text fields are searched first, and a matching name settles the answer even if its value is
// absent. Names not found there are matched against the fields below; a name known to neither
// place counts as not shown, so a new row in kRemovals with another field needs a case here.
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
    // Goes from an item code back to the keys that write it, over all rows, because several keys
    // can share a code. For "\251wrt", a write through either "composer" or "writer" is enough,
    // whichever of the two was removed.
    for (const FieldRemoval& field : kRemovals) {
        for (const char* fieldCode : field.codes) {
            if (fieldCode != nullptr && code == fieldCode && request.writesKey(field.key)) {
                return true;
            }
        }
    }
    // Covers have no row in kRemovals, so their code is matched by hand.
    if (code == "covr" && request.writesCover()) {
        return true;
    }
    // Items written directly, whether given on the command line or copied from another file, carry
    // their own name and can also match freeform items, which the table cannot describe.
    for (const std::vector<ItemEdit>* edits : {&request.itemEdits, &request.copiedItems}) {
        for (const ItemEdit& edit : *edits) {
            if (edit.item.names(code, name)) {
                return true;
            }
        }
    }
    return false;
}

// One rewritten code exempts the whole row. For the genre, writing either `gnre` or `©gen` skips
// the check of both report fields. The codes in the table are not freeform, so no name is passed.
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
    // Only tags, artworks and items are compared below, so the other parts of the report are
    // switched off.
    ReportParts parts;
    parts.tracks = false;
    parts.digests = false;
    parts.chapters = false;
    const std::optional<FileReport> report = readFileReport(path.c_str(), parts);
    if (!report) {
        return std::string("the file no longer opens");
    }
    // A field is a fault only if it was to be removed, is not written again and still shows. With
    // --remove artist and artist=X in one run, the artist is present afterwards and rightly passed
    // over.
    for (const FieldRemoval& removal : kRemovals) {
        for (const char* name : removal.reportNames) {
            if (name != nullptr && removes(request, removal) && !rewritesField(request, removal) &&
                stillShown(*report, name)) {
                return std::string(name) + " is still there";
            }
        }
    }
    // Once the request writes any cover, artworks are expected in the file, so their presence
    // proves nothing about the removal.
    if ((request.removeAll || request.removeCovers) && !request.writesCover() && !report->artworks.empty()) {
        return std::string("the covers are still there");
    }
    // A report without an item list is treated as an empty list, so this pass then finds nothing
    // kept.
    for (const ItemReport& item : report->items.value_or(std::vector<ItemReport>())) {
        if (rewrites(request, item.code, item.name)) {
            continue;
        }
        // With everything removed, any item that is not rewritten is left over, including codes
        // that kRemovals does not list. The code holds raw file bytes, where © is the single byte
        // 0xA9, so it is converted before it goes into a message.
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

}  // namespace zel::tool
