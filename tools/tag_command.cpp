/*
 * Runs the tag command: it parses the request, fills it from the files named as sources, then
 * edits the listed files or the request's own.
 */
#include "commands.h"
#include "file_edit.h"
#include "list_requests.h"
#include "tag_request.h"
#include "tags_from.h"

namespace zel::tool {

int runTag(const Arguments& arguments) {
    std::optional<TagRequest> request = parseTagRequest(arguments);
    if (!request) {
        return kExitUsage;
    }
    // The sources are read once, before any file is edited.
    if (!request->tagsFrom.empty()) {
        // A value here is the exit code of a refusal; absent means the items were taken and the
        // command goes on.
        if (const std::optional<int> refused = takeItemsFrom(request->tagsFrom, *request)) {
            return *refused;
        }
    }
    if (!request->chaptersFrom.empty()) {
        if (const std::optional<int> refused = takeChaptersFrom(request->chaptersFrom, *request)) {
            return *refused;
        }
    }
    // The list becomes a full set of requests before editing starts, so a refused list leaves
    // every file untouched.
    if (!request->fromList.empty()) {
        const std::optional<std::vector<TagRequest>> listed = makeListRequests(*request);
        return listed ? editRequests(*listed) : kExitUsage;
    }
    return editFiles(*request);
}

}  // namespace zel::tool
