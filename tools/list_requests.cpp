#include "list_requests.h"

#include <map>

#include "file_edit.h"
#include "host_system.h"
#include "input_file.h"
#include "tag_list.h"

namespace zel::tool {
namespace {

// Far more than any list of files and tags (info --json of a few thousand
// files included); a larger input is no list.
constexpr uint64_t kMaxListBytes = 64u << 20;

// Who a file is: its device and inode, where the system gives them; on
// Windows (which gives no inode here) its full path; the name as it stands
// for a file that is not there.
std::string fileIdentity(const std::string& path) {
#ifndef _WIN32
    struct stat info {};
    if (statPath(path, info) == 0) {
        return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    }
#else
    std::error_code error;
    const std::filesystem::path full = std::filesystem::weakly_canonical(streamPath(path), error);
    if (!error) {
        return "path " + full.u8string();
    }
#endif
    return "path " + path;
}

// The same file under two names would be edited twice, the second edit
// undoing part of the first.
bool refuseRepeatedFiles(const std::vector<ListedFile>& files) {
    std::map<std::string, const ListedFile*> seen;
    for (const ListedFile& file : files) {
        const ListedFile*& first = seen[fileIdentity(file.path)];
        if (first != nullptr) {
            usageError(file.where + ": '" + file.path + "' is listed before (" + first->where +
                       "): give each file once");
            return false;
        }
        first = &file;
    }
    return true;
}

bool addListedValues(const ListedFile& file, TagRequest& request) {
    const UsageErrorPlace place(file.where);
    for (const ListedValue& value : file.values) {
        const bool added = value.value ? addKeyValueArgument(value.key + "=" + *value.value, request)
                                       : addRemovalArgument(value.key, request);
        if (!added) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::vector<TagRequest>> makeListRequests(const TagRequest& commandLine) {
    std::string reason;
    const std::optional<std::string> text = readInputFile(commandLine.fromList, kMaxListBytes, &reason);
    if (!text) {
        usageError("cannot read the list '" + commandLine.fromList + "': " + reason);
        return std::nullopt;
    }
    const std::string listName =
        commandLine.fromList == "-" ? "the list on standard input" : commandLine.fromList;
    const std::optional<std::vector<ListedFile>> files = parseTagList(*text, listName);
    if (!files || !refuseRepeatedFiles(*files)) {
        return std::nullopt;
    }
    if (files->empty()) {
        usageError(listName + " names no file");
        return std::nullopt;
    }
    // The command line's covers are read once, for every file.
    TagRequest shared = commandLine;
    if (loadCovers(shared)) {
        return std::nullopt;
    }
    std::vector<TagRequest> requests;
    requests.reserve(files->size());
    for (const ListedFile& file : *files) {
        TagRequest request = shared;
        request.paths = {file.path};
        if (!addListedValues(file, request)) {
            return std::nullopt;
        }
        const UsageErrorPlace place(file.where);
        if (loadCovers(request)) {
            return std::nullopt;
        }
        requests.push_back(std::move(request));
    }
    return requests;
}

}  // namespace zel::tool
