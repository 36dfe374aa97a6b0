// Removing tags and covers, which the exports cannot do: through the
// container layer, as one store and one save.
#pragma once

#include <optional>
#include <string>

#include "tag_request.h"

namespace zel::tool {

// Removes what the request names from the file at path, and places its
// added covers (with its first cover ahead of them). Absent on success;
// otherwise why the file kept them.
std::optional<std::string> removeTags(const TagRequest& request, const std::string& path);

}  // namespace zel::tool
