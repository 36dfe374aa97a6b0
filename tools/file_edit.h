// Carrying out a tag request on one file: every edit queued on one
// libzelmp4 handle and saved at once, then checked by reading the file back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <zelmp4/zelmp4.h>

#include "tag_request.h"

namespace zel::tool {

// Whether every chapter of the request starts before the end of the media of
// every file; reports each that does not (the save would drop it without a
// word). Files that do not open are left to the edit to report.
bool chaptersFitFiles(const TagRequest& request);

// Edits the file; absent on success, otherwise why the file could not be
// (fully) written. *changed (when given) tells whether the file differs
// afterwards: an edit that finds everything as asked saves nothing.
// options: the save's (its progress), null for none.
std::optional<std::string> editFile(const TagRequest& request, const std::string& path,
                                    bool* changed = nullptr, const zelmp4_save_options* options = nullptr);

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
