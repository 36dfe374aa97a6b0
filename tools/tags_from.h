// --tags-from and --chapters-from: the items and the chapter list of another
// file, taken into a tag request before any file is edited.
#pragma once

#include <string>

#include "tag_request.h"

namespace zel::tool {

// Adds every item of the file at source (covers and freeform items
// included, each value with its own `data` type) to request.copiedItems;
// false after reporting a file that cannot be read.
bool takeItemsFrom(const std::string& source, TagRequest& request);

// Adds the chapters of the file at source to request.chapters, in order;
// false after reporting a file that cannot be read or has no chapters.
bool takeChaptersFrom(const std::string& source, TagRequest& request);

}  // namespace zel::tool
