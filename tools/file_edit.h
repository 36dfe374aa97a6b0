// Carrying out a tag request on one file: removals through the container
// layer, then tags, covers and chapters through the exports, each step
// checked by reading the file back.
#pragma once

#include <optional>
#include <string>

#include "tag_request.h"

namespace zel::tool {

// Whether every chapter of the request starts before the end of the media of
// every file; reports each that does not (the editor would drop it without a
// word). Files that do not open are left to the edit to report.
bool chaptersFitFiles(const TagRequest& request);

// Edits the file; absent on success, otherwise why the file could not be
// (fully) written.
std::optional<std::string> editFile(const TagRequest& request, const std::string& path);

// Every file of the request in turn, each reported on its own line; the exit
// status: 1 when any file failed.
int editFiles(const TagRequest& request);

}  // namespace zel::tool
