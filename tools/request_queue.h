// A tag request as the queue of edits of one libzelmp4 handle, in the
// order the file must take them: removals and placed covers, copied
// items, the exports' keys, chapters, then the other items. One save then
// writes them all.
#pragma once

#include <optional>
#include <string>

#include <zelmp4/zelmp4.h>

#include "tag_request.h"

namespace zel::tool {

// Queues the whole request on a handle open for editing; absent on
// success, otherwise why the library refused an edit.
std::optional<std::string> queueRequest(const TagRequest& request, zelmp4_file* file);

// The key the item calls take for an item named on a command line.
std::string itemKeyOf(const ItemName& item);

}  // namespace zel::tool
