#include <fstream>

#include "ZelMp4Metadata.h"
#include "commands.h"
#include "mp4/container.h"
#include "tag_check.h"
#include "tag_request.h"

namespace zel::tool {
namespace {

// The editor's exports report little: creating an editor on a file that
// cannot be modified succeeds and then writes nothing. So ask the container
// layer first; an open for modification that is closed unchanged writes
// nothing.
bool opensForModification(const std::string& path) {
    const MP4FileHandle file = MP4Modify(path.c_str(), 0);
    if (file == MP4_INVALID_FILE_HANDLE) {
        return false;
    }
    MP4Close(file, 0);
    return true;
}

bool isReadableFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return file.good() && file.peek() != std::ifstream::traits_type::eof();
}

// Queues every edit with the process's one editor; the first it refuses is
// reported. Nothing reaches the file unless the caller saves.
bool queueEdits(const TagRequest& request) {
    for (const TagEdit& edit : request.edits) {
        const bool queued = edit.key.empty() ? addArtCoverToMp4(edit.value.c_str())
                                             : addMetadataTagtoMp4(edit.key.c_str(), edit.value.c_str());
        if (!queued) {
            failure(edit.key.empty() ? "the editor refused cover image '" + edit.value + "'"
                                     : "the editor refused " + edit.key + "=" + edit.value);
            return false;
        }
    }
    for (const ChapterEdit& chapter : request.chapters) {
        if (!addchaptersToMp4(chapter.title.c_str(), chapter.start.c_str())) {
            failure("the editor refused the chapter at " + chapter.start);
            return false;
        }
    }
    return true;
}

}  // namespace

int runTag(const Arguments& arguments) {
    const std::optional<TagRequest> request = parseTagRequest(arguments);
    if (!request) {
        return kExitUsage;
    }
    for (const TagEdit& edit : request->edits) {
        if (edit.key.empty() && !isReadableFile(edit.value)) {
            return failure("cannot read cover image '" + edit.value + "' (missing, unreadable or empty)");
        }
    }
    if (!opensForModification(request->path)) {
        return failure("cannot edit '" + request->path + "': missing, not writable or not an MP4 file");
    }
    const ExpectedEdits expected = expectEdits(*request);
    if (!createMp4MetadataEditor(request->path.c_str())) {
        return failure("cannot open '" + request->path + "' in the editor");
    }
    if (!queueEdits(*request)) {
        // Closing without a save leaves the file as it was.
        closeMp4MetadataEditor();
        return kExitFailure;
    }
    saveMp4Metadata();
    closeMp4MetadataEditor();
    // The exports do not report a failed write: the file shows it, by no
    // longer opening or by lacking what was asked for.
    if (const std::optional<std::string> missing = findUnwrittenEdit(expected, request->path)) {
        return failure("'" + request->path + "' was not written: " + *missing +
                       " not as asked after saving (disk full or file too large?)");
    }
    return kExitOk;
}

}  // namespace zel::tool
