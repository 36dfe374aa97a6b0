// Removing tags and covers, which the exports cannot do: through the
// container layer, in the memory of the handle the edit holds, so that the
// removals and the additions of one run reach the file in one save.
#pragma once

#include <optional>
#include <string>

#include "mp4/container.h"
#include "tag_request.h"

namespace zel::tool {

// Removes what the request names from the file open for modification, and
// places its added covers (with its first cover ahead of them); the close
// writes it. Absent on success; otherwise why it could not.
std::optional<std::string> applyRemovals(const TagRequest& request, MP4FileHandle file);

// After the save, read back: what the request removed and does not write
// again that is still in the file at path; absent when nothing is.
std::optional<std::string> findKeptItem(const TagRequest& request, const std::string& path);

}  // namespace zel::tool
