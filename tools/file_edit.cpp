#include "file_edit.h"

#include <fstream>
#include <iostream>

#include <cstdlib>
#include <memory>

#include "command_line.h"
#include "edit_cause.h"
#include "editor/cover_file.h"
#include "editor/nelmp4metadata.h"
#include "host_system.h"
#include "item_edit.h"
#include "tag_check.h"
#include "tag_removal.h"
#include "time_text.h"

namespace zel::tool {
namespace {

bool isReadableFile(const std::string& path) {
    std::ifstream file(streamPath(path), std::ios::binary);
    return file.good() && file.peek() != std::ifstream::traits_type::eof();
}

// Queues every edit with the file's editor, each chapter start in the
// editor's own form; the first it refuses is described. Nothing reaches the
// file unless the editor saves.
std::optional<std::string> queueEdits(const TagRequest& request, zel::nelmp4metadata& editor) {
    for (const TagEdit& edit : request.edits) {
        if (edit.key.empty()) {
            uint32_t size = 0;
            const std::unique_ptr<uint8_t, decltype(&std::free)> image(
                zel::readWholeFile(edit.value.c_str(), size), &std::free);
            if (!image || editor.addTag("cover", image.get(), size) < 0) {
                return "cannot read cover image '" + edit.value + "'";
            }
        } else if (editor.addTag(edit.key.c_str(), edit.value.c_str(),
                                 static_cast<uint32_t>(edit.value.size() + 1)) < 0) {
            return "the editor refused " + edit.key + "=" + edit.value;
        }
    }
    for (const ChapterEdit& chapter : request.chapters) {
        if (editor.addChapter(chapter.title.c_str(), formatMilliseconds(chapter.startMs).c_str()) < 0) {
            return "the editor refused the chapter at " + chapter.given;
        }
    }
    return std::nullopt;
}

// Removals, tags, covers, chapters and items, all in the memory of one
// handle, and one save when the editor lets go of it: at every instant the
// file holds its old state or the new one, never the removals without the
// additions.
std::optional<std::string> saveOnce(const TagRequest& request, const std::string& path) {
    zel::nelmp4metadata editor;
    if (editor.open(path.c_str()) != 0) {
        return findEditBlocker(path).value_or("it could not be opened for modification");
    }
    // What can be refused is refused before the handle changes, so that the
    // close then writes nothing.
    if (std::optional<std::string> refused = queueEdits(request, editor)) {
        return refused;
    }
    const MP4FileHandle file = editor.heldFile();
    // A new genre replaces both genre items, which the editor alone leaves
    // side by side when it writes the other one.
    if (request.hasRemovals() || request.writesKey("genre")) {
        if (std::optional<std::string> failed = applyRemovals(request, file)) {
            return failed;
        }
    }
    if (std::optional<std::string> failed = applyItemEdits(request.copiedItems, file)) {
        return failed;
    }
    editor.save();
    if (std::optional<std::string> failed = applyItemEdits(request.itemEdits, file)) {
        return failed;
    }
    editor.release();
    return std::nullopt;
}

void describePlan(const TagRequest& request, const std::string& path) {
    std::cout << path << ":\n";
    if (request.removeAll) {
        std::cout << "  remove every item: tags, covers, sort names, freeform items\n";
    }
    for (const std::string& key : request.removals) {
        std::cout << "  remove " << key << '\n';
    }
    for (const ItemName& item : request.itemRemovals) {
        std::cout << "  remove item " << item.given << '\n';
    }
    if (request.removeCovers && !request.removeAll) {
        std::cout << "  remove every cover\n";
    }
    for (const TagEdit& edit : request.edits) {
        std::cout << "  " << (edit.key.empty() ? "cover " + edit.value : "set " + edit.key + "=" + edit.value)
                  << '\n';
    }
    if (!request.tagsFrom.empty()) {
        std::cout << "  copy every item of " << request.tagsFrom << '\n';
    }
    for (const ItemEdit& edit : request.itemEdits) {
        std::cout << "  set " << edit.given << '\n';
    }
    for (const ChapterEdit& chapter : request.chapters) {
        std::cout << "  chapter " << formatMilliseconds(chapter.startMs) << " " << chapter.title << '\n';
    }
}

}  // namespace

bool chaptersFitFiles(const TagRequest& request) {
    if (request.chapters.empty()) {
        return true;
    }
    bool fit = true;
    for (const std::string& path : request.paths) {
        if (findEditBlocker(path)) {
            continue;
        }
        const std::optional<uint64_t> length = mediaLengthMs(path);
        if (!length) {
            std::cerr << "zelmp4: " << path << ": no audio or video track to hold chapters\n";
            fit = false;
            continue;
        }
        for (const ChapterEdit& chapter : request.chapters) {
            if (chapter.startMs >= *length) {
                std::cerr << "zelmp4: " << path << ": chapter start " << chapter.given
                          << " is not before the end of the media (" << formatMilliseconds(*length) << ")\n";
                fit = false;
            }
        }
    }
    return fit;
}

std::optional<std::string> editFile(const TagRequest& request, const std::string& path) {
    if (std::optional<std::string> blocker = findEditBlocker(path)) {
        return blocker;
    }
    const std::optional<FileIdentity> before = identify(path);
    if (!before) {
        return std::string("no such file");
    }
    // Taken now: a cover image may be the edited file itself.
    const ExpectedEdits expected = expectEdits(request, path);
    if (std::optional<std::string> refused = saveOnce(request, path)) {
        return refused;
    }
    const std::optional<std::string> layerCause = lastSaveFailure();
    const std::optional<std::string> faststartLost = faststartGivenUp();
    // The file read back is the proof: a system MP4v2 reports no failed save.
    std::optional<std::string> wrong = findUnwrittenEdit(expected, path);
    if (!wrong) {
        wrong = findUnwrittenItem(request, path);
    }
    if (wrong) {
        *wrong += " is not as asked";
    }
    if (!wrong && request.hasRemovals()) {
        wrong = findKeptItem(request, path);
    }
    if (wrong && verbosity() == Verbosity::verbose) {
        std::cerr << "zelmp4: " << path << ": read back, " << *wrong << '\n';
    }
    if (layerCause || wrong) {
        // The tool's own findings name figures (the limit, the free bytes);
        // the layer's cause stands where they find nothing.
        const std::string found = explainUnwrittenEdit(path, *before, estimateAddedBytes(request));
        const bool unexplained = found.rfind("the library did not save", 0) == 0;
        return unexplained && layerCause ? *layerCause : found;
    }
    if (faststartLost && verbosity() != Verbosity::quiet) {
        std::cerr << "zelmp4: " << path
                  << ": warning: faststart given up, the metadata now follows the media: " << *faststartLost
                  << '\n';
    }
    return std::nullopt;
}

int editFiles(const TagRequest& request) {
    for (const TagEdit& edit : request.edits) {
        if (edit.key.empty() && !isReadableFile(edit.value)) {
            return failure("cannot read cover image '" + edit.value + "' (missing, unreadable or empty)");
        }
    }
    if (!chaptersFitFiles(request)) {
        return kExitUsage;
    }
    int status = kExitOk;
    for (const std::string& path : request.paths) {
        if (verbosity() == Verbosity::verbose) {
            describePlan(request, path);
        }
        if (const std::optional<std::string> cause = editFile(request, path)) {
            std::cerr << "zelmp4: " << path << ": could not be written: " << *cause << '\n';
            status = kExitFailure;
        } else if (verbosity() != Verbosity::quiet) {
            std::cout << path << ": written\n";
        }
    }
    return status;
}

}  // namespace zel::tool
