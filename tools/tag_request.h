// The edits a "tag" command line asks for, checked before any file is touched.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "item_code.h"

namespace zel::tool {

// One tag of the exports' keys or a cover, kept in command-line order: a
// later value for the same item wins.
struct TagEdit {
    std::string key;    // the key as the table spells it; empty for a cover
    std::string value;  // the text, or the image path of a cover
};

// An item of the other keys, a freeform item or a copied one: the value
// already in the bytes the file holds. Several edits of one
// freeform name are the values of one item; of one code, the last wins.
struct ItemEdit {
    ItemName item;
    uint32_t dataType = 0;  // of its `data` box: 1 UTF-8, 21 a big-endian integer
    std::string payload;
    std::string given;  // KEY=VALUE as the user wrote it
    // A further value of the item named just before, not a new value that
    // replaces it: set for every freeform edit and for copied items.
    bool furtherValue = false;
};

struct ChapterEdit {
    uint32_t startMs = 0;
    std::string given;  // the start as the user wrote it
    std::string title;
};

struct TagRequest {
    std::vector<std::string> paths;
    // Applied first: keys as the table spells them, items named by code or
    // freeform name, every item, every cover.
    std::vector<std::string> removals;
    std::vector<ItemName> itemRemovals;
    bool removeAll = false;
    bool removeCovers = false;
    // Then written as the exports' editor writes them.
    std::vector<TagEdit> edits;
    std::vector<ChapterEdit> chapters;
    // And in the same save, after them.
    std::vector<ItemEdit> itemEdits;
    // Images appended after the file's covers (a cover key only replaces
    // the first one); with them the first cover of the edits is placed
    // there too, ahead of them.
    std::vector<std::string> addedCovers;
    // The bytes of each image named above, by its name: read once, before
    // any file is edited (standard input can be read only once).
    std::map<std::string, std::string> coverImages;
    // --tags-from, --chapters-from: the files named, and what they hold,
    // taken before any edit; copied items go in before the tags above, so
    // that those win.
    std::string tagsFrom;
    std::string chaptersFrom;
    std::vector<ItemEdit> copiedItems;
    // --from-list: the list naming the files, and the values for each,
    // added after the edits above; empty without one.
    std::string fromList;

    bool hasRemovals() const {
        return removeAll || removeCovers || !removals.empty() || !itemRemovals.empty();
    }
    bool hasLayerEdits() const { return hasRemovals() || !addedCovers.empty(); }
    bool hasWrites() const {
        return !edits.empty() || !chapters.empty() || !itemEdits.empty() || !copiedItems.empty() ||
               !tagsFrom.empty() || !chaptersFrom.empty();
    }
    // Whether an edit sets the key (as the table spells it) or a cover.
    bool writesKey(const std::string& key) const {
        for (const TagEdit& edit : edits) {
            if (!key.empty() && edit.key == key) {
                return true;
            }
        }
        return false;
    }
    bool writesCover() const { return firstCover() != nullptr || !addedCovers.empty(); }
    // The image that becomes the first cover; null when none is given.
    const std::string* firstCover() const {
        for (const TagEdit& edit : edits) {
            if (edit.key.empty()) {
                return &edit.value;
            }
        }
        return nullptr;
    }
};

// The request; absent (after reporting a usage error) when the command line
// is wrong: a KEY that is no key (for --remove: nor an item code or
// freeform name), a value of a form the editor would not
// write as meant, a START of no accepted form, an empty title, no FILE,
// nothing to do, a first cover given twice, an operand that is both an
// existing file and KEY=VALUE. An operand after "--" is a FILE; before it, an
// operand with "=" and no "/" before it is KEY=VALUE, any other a FILE.
std::optional<TagRequest> parseTagRequest(const Arguments& arguments);

// One KEY=VALUE operand, or the KEY of one --remove, added to the request
// as the command line adds it; false after a usage error.
bool addKeyValueArgument(const std::string& argument, TagRequest& request);
bool addRemovalArgument(const std::string& name, TagRequest& request);

// "START=TITLE" as a chapter; absent after a usage error.
std::optional<ChapterEdit> parseChapterArgument(const std::string& argument);

}  // namespace zel::tool
