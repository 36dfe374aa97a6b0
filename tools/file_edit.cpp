#include "file_edit.h"

#include <chrono>
#include <fstream>
#include <iostream>

#include "ZelMp4Metadata.h"
#include "batch_run.h"
#include "command_line.h"
#include "cover_image.h"
#include "dry_run.h"
#include "edit_cause.h"
#include "tag_check.h"
#include "tag_removal.h"
#include "time_text.h"

namespace zel::tool {
namespace {

// Queues every edit with the process's one editor, each chapter start in the
// editor's own form; the first it refuses is described. Nothing reaches the
// file unless the caller saves.
std::optional<std::string> queueEdits(const TagRequest& request) {
    for (const TagEdit& edit : request.edits) {
        if (edit.key.empty() && !request.addedCovers.empty()) {
            continue;  // placed with the added covers
        }
        const bool queued = edit.key.empty() ? addArtCoverToMp4(edit.value.c_str())
                                             : addMetadataTagtoMp4(edit.key.c_str(), edit.value.c_str());
        if (!queued) {
            return edit.key.empty() ? "the editor refused cover image '" + edit.value + "'"
                                    : "the editor refused " + edit.key + "=" + edit.value;
        }
    }
    for (const ChapterEdit& chapter : request.chapters) {
        if (!addchaptersToMp4(chapter.title.c_str(), formatMilliseconds(chapter.startMs).c_str())) {
            return "the editor refused the chapter at " + chapter.given;
        }
    }
    return std::nullopt;
}

std::optional<std::string> writeThroughExports(const TagRequest& request, const std::string& path,
                                               const FileIdentity& before) {
    // Taken now: a cover image may be the edited file itself.
    const ExpectedEdits expected = expectEdits(request, path);
    if (!createMp4MetadataEditor(path.c_str())) {
        return findEditBlocker(path).value_or("the editor could not open it");
    }
    if (std::optional<std::string> refused = queueEdits(request)) {
        // Closing without a save leaves the file as it was.
        closeMp4MetadataEditor();
        return refused;
    }
    saveMp4Metadata();
    const bool closed = closeMp4MetadataEditor();
    // The file read back is the proof: the close may not report a failed save.
    const std::optional<std::string> missing = findUnwrittenEdit(expected, path);
    if (!closed || missing) {
        if (missing && verbosity() == Verbosity::verbose) {
            std::cerr << "zelmp4: " << path << ": read back, " << *missing << " is not as asked\n";
        }
        return explainUnwrittenEdit(path, before, estimateAddedBytes(request));
    }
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
    for (const std::string& cover : request.addedCovers) {
        std::cout << "  add cover " << cover << '\n';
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

std::optional<std::string> editFile(const TagRequest& request, const std::string& path, bool* changed) {
    if (std::optional<std::string> blocker = findEditBlocker(path)) {
        return blocker;
    }
    const std::optional<FileIdentity> before = identify(path);
    if (!before) {
        return std::string("no such file");
    }
    if (request.hasLayerEdits()) {
        if (std::optional<std::string> kept = removeTags(request, path)) {
            return kept;
        }
    }
    if (request.hasWrites()) {
        if (std::optional<std::string> unwritten = writeThroughExports(request, path, *before)) {
            return request.hasLayerEdits() ? *unwritten + " (the removals were saved)" : *unwritten;
        }
    }
    if (changed != nullptr) {
        const std::optional<FileIdentity> after = identify(path);
        *changed = !after || !after->sameState(*before);
    }
    return std::nullopt;
}

std::optional<int> refuseCovers(const TagRequest& request) {
    std::vector<std::string> images = request.addedCovers;
    if (const std::string* first = request.firstCover()) {
        images.insert(images.begin(), *first);
    }
    for (const std::string& image : images) {
        bool usage = false;
        if (std::optional<std::string> fault = findCoverFault(image, &usage)) {
            failure(*fault);
            return usage ? kExitUsage : kExitFailure;
        }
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
        std::cerr << "\rzelmp4: " << line->path << ": copied " << copied / 1000000 << " of "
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
        std::cerr << "zelmp4: " << path << ": could not be written: " << *cause << '\n';
        return kExitFailure;
    }
    if (verbosity() != Verbosity::quiet) {
        std::cout << path << (changed ? ": written\n" : ": unchanged\n");
    }
    return kExitOk;
}

}  // namespace

int editFiles(const TagRequest& request) {
    if (std::optional<int> refused = refuseCovers(request)) {
        return *refused;
    }
    if (!chaptersFitFiles(request)) {
        return kExitUsage;
    }
    if (dryRun()) {
        return describeDryRun(request);
    }
    const unsigned jobs = jobCount();
    // In a job of its own, a file's progress would only reach its held output.
    const bool progress = stderrIsTerminal() && verbosity() != Verbosity::quiet;
    return runJobs(request.paths.size(), jobs, progress,
                   [&](size_t i) { return editOneFile(request, request.paths[i], progress && jobs <= 1); });
}

}  // namespace zel::tool
