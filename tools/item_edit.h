// Items the tool writes itself, through the container layer's generic item
// calls: those no editor key reaches (sort names, lyrics, media kind, TV
// and podcast items, freeform `----` items).
#pragma once

#include <optional>
#include <string>

#include "item_keys.h"
#include "mp4/container.h"
#include "tag_request.h"

namespace zel::tool {

// KEY=VALUE for an item key as the bytes the item holds; absent, after
// describing the fault in *error, for a value not of the key's form.
std::optional<ItemEdit> makeItemEdit(const zelmp4_key_info& key, const std::string& given,
                                     const std::string& value, std::string* error);
// ----:MEAN:NAME=VALUE; the value is UTF-8 text.
std::optional<ItemEdit> makeFreeformEdit(const ItemName& item, const std::string& given,
                                         const std::string& value, std::string* error);

// The request's items in the order first named, each with its values: all
// of a freeform name, the last of a code.
struct PlannedItem {
    ItemName item;
    std::vector<const ItemEdit*> values;
};
std::vector<PlannedItem> planItems(const std::vector<ItemEdit>& edits);

// Removes every item of the list (which it releases) from the file open
// for modification; false when the list is null or a removal fails.
bool removeListedItems(MP4FileHandle file, MP4ItmfItemList* list);
// Removes every item of the code, or of the freeform meaning and name.
bool removeNamedItems(MP4FileHandle file, const ItemName& item);

// Replaces each item the edits name with its new values in the memory of
// the file open for modification. Absent on success.
std::optional<std::string> applyItemEdits(const std::vector<ItemEdit>& edits, MP4FileHandle file);

// After the save: the first item of the request whose values the file at
// path does not hold as asked; absent when all of them are there (or the
// layer cannot list items).
std::optional<std::string> findUnwrittenItem(const TagRequest& request, const std::string& path);

}  // namespace zel::tool
