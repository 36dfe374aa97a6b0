#include "file_edit.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <set>

#include "batch_run.h"
#include "command_line.h"
#include "cover_image.h"
#include "dry_run.h"
#include "each_file_once.h"
#include "edit_cause.h"
#include "editor/nelmp4metadata.h"
#include "host_system.h"
#include "input_file.h"
#include "item_edit.h"
#include "mp4/copy_progress.h"
#include "tag_check.h"
#include "tag_removal.h"
#include "time_text.h"
#include "utf8_text.h"

namespace zel::tool {
namespace {

// Queues every edit with the file's editor, each chapter start in the
// editor's own form; the first it refuses is described. Nothing reaches the
// file unless the editor saves.
std::optional<std::string> queueEdits(const TagRequest& request, zel::nelmp4metadata& editor) {
    for (const TagEdit& edit : request.edits) {
        if (edit.key.empty() && !request.addedCovers.empty()) {
            continue;  // placed with the added covers
        }
        if (edit.key.empty()) {
            const std::string& image = request.coverImages.at(edit.value);
            if (editor.addTag("cover", image.data(), static_cast<uint32_t>(image.size())) < 0) {
                return "the editor refused the cover image '" + edit.value + "'";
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
    if (std::optional<std::string> refused = applyEdit(request, editor)) {
        return refused;
    }
    editor.release();
    return std::nullopt;
}

}  // namespace

std::optional<std::string> applyEdit(const TagRequest& request, zel::nelmp4metadata& editor) {
    // What can be refused is refused before the handle changes, so that the
    // close then writes nothing.
    if (std::optional<std::string> refused = queueEdits(request, editor)) {
        return refused;
    }
    const MP4FileHandle file = editor.heldFile();
    // A new genre replaces both genre items, which the editor alone leaves
    // side by side when it writes the other one.
    if (request.hasLayerEdits() || request.writesKey("genre")) {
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
    return std::nullopt;
}

namespace {

// Each line as text output shows it: the names and values in it are the
// user's and the files'.
void describePlan(const TagRequest& request, const std::string& path) {
    const auto line = [](const std::string& text) { std::cout << toShownText(text) << '\n'; };
    line(path + ":");
    if (request.removeAll) {
        line("  remove every item: tags, covers, sort names, freeform items");
    }
    for (const std::string& key : request.removals) {
        line("  remove " + key);
    }
    for (const ItemName& item : request.itemRemovals) {
        line("  remove item " + item.given);
    }
    if (request.removeCovers && !request.removeAll) {
        line("  remove every cover");
    }
    for (const TagEdit& edit : request.edits) {
        line("  " + (edit.key.empty() ? "cover " + edit.value : "set " + edit.key + "=" + edit.value));
    }
    if (!request.tagsFrom.empty()) {
        line("  copy every item of " + request.tagsFrom);
    }
    for (const std::string& cover : request.addedCovers) {
        line("  add cover " + cover);
    }
    for (const ItemEdit& edit : request.itemEdits) {
        line("  set " + edit.given);
    }
    if (!request.chaptersFrom.empty()) {
        line("  take the chapters of " + request.chaptersFrom);
    }
    for (const ChapterEdit& chapter : request.chapters) {
        line("  chapter " + formatMilliseconds(chapter.startMs) + " " + chapter.title);
    }
}

}  // namespace

bool chaptersFitFiles(const TagRequest& request) {
    if (request.chapters.empty()) {
        return true;
    }
    bool fit = true;
    for (const std::string& path : request.paths) {
        const std::optional<uint64_t> length = mediaLengthMs(path);
        const bool allFit = length && std::all_of(request.chapters.begin(), request.chapters.end(),
                                                  [&](const ChapterEdit& c) { return c.startMs < *length; });
        // A file the edit cannot open is left to the edit, which names why;
        // asked only of a file that would be refused here, as it opens the
        // whole file once more.
        if (allFit || findEditBlocker(path)) {
            continue;
        }
        if (!length) {
            printMessage(path + ": no audio or video track to hold chapters");
            fit = false;
            continue;
        }
        if (*length == 0) {
            // The length of an initialization segment is in its `mehd` or its
            // `sidx`, or in the media segments, which are other files.
            std::cerr << "zelmp4: " << path
                      << ": the media's length is 0 (for an initialization segment: no mehd or sidx gives it)"
                         ": no chapter fits\n";
            fit = false;
            continue;
        }
        for (const ChapterEdit& chapter : request.chapters) {
            if (chapter.startMs >= *length) {
                printMessage(path + ": chapter start " + chapter.given +
                             " is not before the end of the media (" + formatMilliseconds(*length) + ")");
                fit = false;
            }
        }
    }
    return fit;
}

std::optional<std::string> editFile(const TagRequest& request, const std::string& path, bool* changed) {
    // No trial open first: the edit's own open names the cause when it fails.
    const std::optional<FileIdentity> before = identify(path);
    if (!before) {
        return findEditBlocker(path).value_or("no such file");
    }
    // Taken now: a cover image may be the edited file itself.
    const ExpectedEdits expected = expectEdits(request, path);
    if (std::optional<std::string> refused = saveOnce(request, path)) {
        return refused;
    }
    const std::optional<std::string> layerCause = lastSaveFailure();
    const bool wrote = lastSaveWrote(path, before);
    const std::optional<std::string> faststartLost = faststartGivenUp();
    // The file read back is the proof: a system MP4v2 reports no failed save.
    // A file moved away during the save has only the layer's word.
    const bool movedAway = savedButMovedAway(path);
    std::optional<std::string> wrong = movedAway ? std::nullopt : findUnwrittenEdit(expected, path);
    if (!wrong && !movedAway) {
        wrong = findUnwrittenItem(request, path);
    }
    if (wrong) {
        *wrong += " is not as asked";
    }
    if (!wrong && !movedAway && request.hasRemovals()) {
        wrong = findKeptItem(request, path);
    }
    if (movedAway && verbosity() != Verbosity::quiet) {
        printMessage(path + ": warning: the file was renamed or moved while it was being edited; " +
                     "it was saved where it went");
    }
    if (wrong && verbosity() == Verbosity::verbose) {
        printMessage(path + ": read back, " + *wrong);
    }
    if (layerCause || wrong) {
        // The tool's own findings name figures (the limit, the free bytes);
        // the layer's cause stands where they find nothing.
        const std::string found = explainUnwrittenEdit(path, *before, estimateAddedBytes(request));
        const bool unexplained = found.rfind("the library did not save", 0) == 0;
        return unexplained && layerCause ? *layerCause : found;
    }
    if (faststartLost && verbosity() != Verbosity::quiet) {
        printMessage(path +
                     ": warning: faststart given up, the metadata now follows the media: " + *faststartLost);
    }
    if (changed != nullptr) {
        *changed = wrote;
    }
    return std::nullopt;
}

std::optional<int> loadCovers(TagRequest& request) {
    std::vector<std::string> images = request.addedCovers;
    if (const std::string* first = request.firstCover()) {
        images.insert(images.begin(), *first);
    }
    std::set<std::string> readHere;
    for (const std::string& image : images) {
        // A file named twice is read once; standard input can be read once
        // only, and is refused the second time. An image read before (for
        // the request this one was copied from) is not read again.
        if (request.coverImages.count(image) != 0 &&
            !(isStandardStream(image) && readHere.count(image) != 0)) {
            continue;
        }
        readHere.insert(image);
        std::string reason;
        std::optional<std::string> bytes = readInputFile(image, kMaxCoverBytes, &reason);
        if (!bytes) {
            return usageError("cannot read cover image '" + image + "': " + reason);
        }
        if (!imageKind(*bytes)) {
            return usageError("cover image '" + image + "' is not a JPEG, PNG, BMP, GIF or WebP image");
        }
        request.coverImages[image] = std::move(*bytes);
    }
    return std::nullopt;
}

namespace {

// "copied 1.2 of 3.4 GB" for a rewrite that is still running after a moment.
struct CopyProgressLine {
    std::string path;
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
    bool drawn = false;

    static void report(uint64_t copied, uint64_t total, void* context) {
        auto* line = static_cast<CopyProgressLine*>(context);
        if (std::chrono::steady_clock::now() - line->began < std::chrono::milliseconds(500)) {
            return;
        }
        std::cerr << "\rzelmp4: " << toShownText(line->path) << ": copied " << copied / 1000000 << " of "
                  << total / 1000000 << " MB" << (copied == total ? "\r\033[K" : "") << std::flush;
        line->drawn = copied != total;
    }
    ~CopyProgressLine() {
        if (drawn) {
            std::cerr << "\r\033[K" << std::flush;
        }
    }
};

int editOneFile(const TagRequest& request, const std::string& path, bool progress) {
    if (verbosity() == Verbosity::verbose) {
        describePlan(request, path);
    }
    CopyProgressLine copyLine{path};
#ifndef ZEL_SYSTEM_MP4V2
    ZelMp4SetCopyProgress(progress ? CopyProgressLine::report : nullptr, &copyLine);
#else
    (void)progress;
#endif
    bool changed = true;
    const std::optional<std::string> cause = editFile(request, path, &changed);
#ifndef ZEL_SYSTEM_MP4V2
    ZelMp4SetCopyProgress(nullptr, nullptr);
#endif
    if (cause) {
        printMessage(path + ": could not be written: " + *cause);
        return kExitFailure;
    }
    if (verbosity() != Verbosity::quiet) {
        std::cout << toShownText(path) << (changed ? ": written\n" : ": unchanged\n");
    }
    return kExitOk;
}

}  // namespace

int editFiles(const TagRequest& given) {
    TagRequest request = given;
    request.paths = eachFileOnce(given.paths);
    if (std::optional<int> refused = loadCovers(request)) {
        return *refused;
    }
    return editRequests({request});
}

int editRequests(const std::vector<TagRequest>& requests) {
    bool fit = true;
    for (const TagRequest& request : requests) {
        fit = chaptersFitFiles(request) && fit;
    }
    if (!fit) {
        return kExitUsage;
    }
    int status = kExitOk;
    if (dryRun()) {
        for (const TagRequest& request : requests) {
            status = std::max(status, describeDryRun(request));
        }
        return status;
    }
    struct FileToEdit {
        const TagRequest* request;
        const std::string* path;
    };
    std::vector<FileToEdit> files;
    for (const TagRequest& request : requests) {
        for (const std::string& path : request.paths) {
            files.push_back({&request, &path});
        }
    }
    const unsigned jobs = jobCount();
    // In a job of its own, a file's progress would only reach its held output.
    const bool progress = progressWanted();
    return runJobs(
        files.size(), jobs, progress,
        [&](size_t i) { return editOneFile(*files[i].request, *files[i].path, progress && jobs <= 1); },
        [&](size_t i) { return *files[i].path; });
}

}  // namespace zel::tool
