// --tags-from and --chapters-from: the items and the chapter list of another
// file, taken into a tag request before any file is edited.
#pragma once

#include <optional>
#include <string>

#include "tag_request.h"

namespace zel::tool {

// Adds every item of the file at source (covers and freeform items
// included, each value with its own `data` type) to request.copiedItems.
// Absent on success, otherwise the exit status after the fault is reported:
// kExitUsage for a source that is missing, unreadable or no MP4 file.
std::optional<int> takeItemsFrom(const std::string& source, TagRequest& request);

// Adds the chapters of the file at source to request.chapters, in order.
// Absent on success, otherwise the exit status after the fault is reported:
// as for takeItemsFrom, and kExitFailure for a source without chapters.
std::optional<int> takeChaptersFrom(const std::string& source, TagRequest& request);

}  // namespace zel::tool
