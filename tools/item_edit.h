// Items of the keys the exports do not take (sort names, lyrics, media
// kind, TV and podcast items) and freeform `----` items: their values as
// the bytes the file will hold.
#pragma once

#include <optional>
#include <string>

#include "item_keys.h"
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

// After the save: the first item of the request whose values the file at
// path does not hold as asked; absent when all of them are there (or the
// layer cannot list items).
std::optional<std::string> findUnwrittenItem(const TagRequest& request, const std::string& path);

}  // namespace zel::tool
