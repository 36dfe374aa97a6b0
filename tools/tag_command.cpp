#include "commands.h"
#include "file_edit.h"
#include "tag_request.h"

namespace zel::tool {

int runTag(const Arguments& arguments) {
    const std::optional<TagRequest> request = parseTagRequest(arguments);
    if (!request) {
        return kExitUsage;
    }
    return editFiles(*request);
}

}  // namespace zel::tool
