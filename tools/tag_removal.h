// Removing tags and covers, which the exports cannot do: through the
// container layer, as one store and one save.
#pragma once

#include <optional>
#include <string>

#include "mp4/container.h"
#include "tag_request.h"

namespace zel::tool {

// Removes what the request names from the file at path, and places its
// added covers (with its first cover ahead of them). Absent on success;
// otherwise why the file kept them.
std::optional<std::string> removeTags(const TagRequest& request, const std::string& path);

// The same on a handle open for modification, unsaved; *coversWanted: how
// many covers the file then has. Absent when all of it was applied.
std::optional<std::string> applyLayerEdits(const TagRequest& request, MP4FileHandle file,
                                           uint32_t* coversWanted);

}  // namespace zel::tool
