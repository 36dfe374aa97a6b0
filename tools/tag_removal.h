// After an edit that removed tags, covers or items: is any still there?
#pragma once

#include <optional>
#include <string>

#include "tag_request.h"

namespace zel::tool {

// After the save, read back: what the request removed and does not write
// again that is still in the file at path; absent when nothing is.
std::optional<std::string> findKeptItem(const TagRequest& request, const std::string& path);

}  // namespace zel::tool
