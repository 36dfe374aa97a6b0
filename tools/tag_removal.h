// Removing tags and covers, which the exports cannot do: through the
// container layer, as one store and one save.
#pragma once

#include <optional>
#include <string>

#include "tag_request.h"

namespace zel::tool {

// Removes what the request names from the file at path. Absent on success;
// otherwise why the file kept them.
std::optional<std::string> removeTags(const TagRequest& request, const std::string& path);

}  // namespace zel::tool
