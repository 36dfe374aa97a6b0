// zelmp4 tag --from-list: the files to tag and the values for each, from a
// CSV file (a "file" column and one column a KEY) or JSON (objects with
// "file" and KEYs, or what zelmp4 info --json prints).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zel::tool {

struct ListedValue {
    std::string key;                   // as the list names it
    std::optional<std::string> value;  // absent: remove the key
};

struct ListedFile {
    std::string path;   // as the list gives it: relative to the current folder
    std::string where;  // "LIST, line 3" or "LIST, entry 2", for messages
    std::vector<ListedValue> values;
};

// The files of the list, in its order; absent after a usage error naming
// the line or entry at fault. listName is how messages name the list.
std::optional<std::vector<ListedFile>> parseTagList(const std::string& text, const std::string& listName);

}  // namespace zel::tool
