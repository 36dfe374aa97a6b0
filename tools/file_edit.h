// Carrying out a tag request on one file: removals through the container
// layer, then tags, covers and chapters through the exports, each step
// checked by reading the file back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editor/nelmp4metadata.h"
#include "tag_request.h"

namespace zel::tool {

// Whether every chapter of the request starts before the end of the media of
// every file; reports each that does not (the editor would drop it without a
// word). Files that do not open are left to the edit to report.
bool chaptersFitFiles(const TagRequest& request);

// Applies the whole request to the memory of the editor's open handle
// (removals and added covers through the container layer, then the queued
// tags, covers and chapters), which its release then saves at once. Absent
// on success, otherwise why the edit cannot be made.
std::optional<std::string> applyEdit(const TagRequest& request, zel::nelmp4metadata& editor);

// Edits the file; absent on success, otherwise why the file could not be
// (fully) written. *changed (when given) tells whether the file differs
// afterwards: an edit that finds everything as asked saves nothing.
std::optional<std::string> editFile(const TagRequest& request, const std::string& path,
                                    bool* changed = nullptr);

// Reads every cover image of the request into its coverImages, each once;
// when one cannot be read or is no image, the exit status to end with (a
// wrong command line), after reporting why.
std::optional<int> loadCovers(TagRequest& request);

// Every file of the request in turn, each reported on its own line and
// edited once however often it is named; the exit status: 1 when any file
// failed.
int editFiles(const TagRequest& request);

// The same for requests of their own, each for its files (a list gives
// each file its own values), their covers already loaded: all checked
// before the first file is edited.
int editRequests(const std::vector<TagRequest>& requests);

}  // namespace zel::tool
