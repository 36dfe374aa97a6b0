#include "tag_request.h"

#include "editor/tag_keys.h"
#include "time_text.h"

namespace zel::tool {
namespace {

constexpr uint32_t kCoverCode = 0x636F7672;  // "covr"

bool isCoverKey(const std::string& key) {
    return TagKeyTable[findTagKey(key.c_str())].code == kCoverCode;
}

bool addKeyValue(const std::string& argument, TagRequest& request) {
    const size_t equals = argument.find('=');
    if (equals == std::string::npos) {
        usageError("'" + argument + "' is not KEY=VALUE");
        return false;
    }
    std::string key = argument.substr(0, equals);
    std::string value = argument.substr(equals + 1);
    if (findTagKey(key.c_str()) < 0) {
        usageError("'" + key + "' is not an accepted key (see zelmp4 keys)");
        return false;
    }
    // Through the exports a cover value is taken as the image bytes
    // themselves; on a command line it can only mean an image file.
    if (isCoverKey(key)) {
        key.clear();
    }
    request.edits.push_back({std::move(key), std::move(value)});
    return true;
}

bool addChapter(const std::string& argument, TagRequest& request) {
    const size_t equals = argument.find('=');
    if (equals == std::string::npos) {
        usageError("'" + argument + "' is not START=TITLE");
        return false;
    }
    ChapterEdit chapter{argument.substr(0, equals), argument.substr(equals + 1)};
    if (!isChapterTime(chapter.start)) {
        usageError("chapter start '" + chapter.start + "' is not h:m:s, h:m:s.mmm or h:m:s:mmm");
        return false;
    }
    if (chapter.title.empty()) {
        usageError("chapter at '" + chapter.start + "' has no title");
        return false;
    }
    request.chapters.push_back(std::move(chapter));
    return true;
}

}  // namespace

std::optional<TagRequest> parseTagRequest(const Arguments& arguments) {
    if (arguments.empty() || arguments[0].empty()) {
        usageError("no FILE given");
        return std::nullopt;
    }
    TagRequest request;
    request.path = arguments[0];
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool takesValue = argument == "--cover" || argument == "--chapter";
        if (takesValue && i + 1 == arguments.size()) {
            usageError(argument + " needs a value");
            return std::nullopt;
        }
        if (argument == "--cover") {
            request.edits.push_back({"", arguments[++i]});
        } else if (argument == "--chapter") {
            if (!addChapter(arguments[++i], request)) {
                return std::nullopt;
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            usageError("unknown option '" + argument + "'");
            return std::nullopt;
        } else if (!addKeyValue(argument, request)) {
            return std::nullopt;
        }
    }
    if (request.edits.empty() && request.chapters.empty()) {
        usageError("nothing to write: give KEY=VALUE, --cover or --chapter");
        return std::nullopt;
    }
    return request;
}

}  // namespace zel::tool
