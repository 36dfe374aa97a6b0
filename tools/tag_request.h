// The edits a "tag" command line asks for, checked before any file is touched.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands.h"

namespace zel::tool {

// One tag or cover, kept in command-line order: the editor applies its queue
// in that order, so a later value for the same item wins.
struct TagEdit {
    std::string key;    // empty for a cover
    std::string value;  // the text, or the image path of a cover
};

struct ChapterEdit {
    std::string start;  // a time string
    std::string title;
};

struct TagRequest {
    std::string path;
    std::vector<TagEdit> edits;
    std::vector<ChapterEdit> chapters;
};

// The request; absent (after reporting a usage error) when the command line
// is wrong: a KEY no accepted key begins, a START of no accepted form, an
// empty title, nothing to write.
std::optional<TagRequest> parseTagRequest(const Arguments& arguments);

}  // namespace zel::tool
