#include "file_edit.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <set>

#include "batch_run.h"
#include "command_line.h"
#include "cover_image.h"
#include "dry_run.h"
#include "each_file_once.h"
#include "edit_cause.h"
#include "host_system.h"
#include "input_file.h"
#include "item_edit.h"
#include "request_queue.h"
#include "tag_check.h"
#include "tag_removal.h"
#include "time_text.h"
#include "utf8_text.h"

namespace zel::tool {
namespace {

// Removals, tags, covers, chapters and items, all queued on one handle,
// and one save: at every instant the file holds its old state or the new
// one, never the removals without the additions. Absent refused: the
// outcome is the save's.
struct SaveResult {
    std::optional<std::string> refused;
    SaveOutcome outcome;
};

struct HandleFree {
    void operator()(zelmp4_file* file) const { zelmp4_free(file); }
};

SaveResult saveOnce(const TagRequest& request, const std::string& path, const zelmp4_save_options* options) {
    zelmp4_file* opened = nullptr;
    const int status = zelmp4_open(path.c_str(), ZELMP4_EDIT, nullptr, &opened);
    const std::unique_ptr<zelmp4_file, HandleFree> file(opened);
    if (status != ZELMP4_OK) {
        return {findEditBlocker(path).value_or("it could not be opened for modification"), {}};
    }
    if (std::optional<std::string> refused = queueRequest(request, file.get())) {
        return {refused, {}};
    }
    zelmp4_save(file.get(), options);
    return {std::nullopt, saveOutcome(file.get(), path)};
}

}  // namespace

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

std::optional<std::string> editFile(const TagRequest& request, const std::string& path, bool* changed,
                                    const zelmp4_save_options* options) {
    // No trial open first: the edit's own open names the cause when it fails.
    const std::optional<FileIdentity> before = identify(path);
    if (!before) {
        return findEditBlocker(path).value_or("no such file");
    }
    // Taken now: a cover image may be the edited file itself.
    const ExpectedEdits expected = expectEdits(request, path);
    const SaveResult saved = saveOnce(request, path, options);
    if (saved.refused) {
        return saved.refused;
    }
    const std::optional<std::string>& layerCause = saved.outcome.failure;
    const bool wrote = saved.outcome.wrote;
    const std::optional<std::string>& faststartLost = saved.outcome.faststartLost;
    // The file read back is the proof of the edits. A file moved away during
    // the save has only the library's word.
    const bool movedAway = saved.outcome.movedAway;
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

    static void ZELMP4_CCONV report(uint64_t copied, uint64_t total, void* context) {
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
    zelmp4_save_options options{};
    options.size = sizeof options;
    options.progress = progress ? CopyProgressLine::report : nullptr;
    options.progress_context = &copyLine;
    bool changed = true;
    const std::optional<std::string> cause = editFile(request, path, &changed, &options);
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
