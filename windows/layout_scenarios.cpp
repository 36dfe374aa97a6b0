// A save keeps a faststart file faststart. Where the front of the file has
// no room for the new `moov`, the module builds a complete new file beside
// the original and puts it in the original's place; where another program
// holds the file open without letting it be replaced, the save still lands,
// inside the file.
#include <windows.h>

#include <string>
#include <vector>

#include "file_peek.h"
#include "scenarios.h"

namespace zel::win {

namespace {

struct TopBox {
    std::string type;
    uint64_t offset;
    uint64_t size;
};

// The top-level boxes of the file; empty when one runs past the end.
std::vector<TopBox> topLevelOf(const std::vector<uint8_t>& bytes) {
    std::vector<TopBox> boxes;
    uint64_t at = 0;
    while (at + 8 <= bytes.size()) {
        uint64_t size = 0;
        for (int i = 0; i < 4; ++i) size = size << 8 | bytes[at + i];
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | bytes[at + i];
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        if (size < 8 || size > bytes.size() - at)
            return {};
        boxes.push_back({std::string(bytes.begin() + long(at) + 4, bytes.begin() + long(at) + 8), at, size});
        at += size;
    }
    return boxes;
}

size_t indexOf(const std::vector<TopBox>& boxes, const char* type) {
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].type == type)
            return i;
    }
    return boxes.size();
}

size_t countOf(const std::vector<TopBox>& boxes, const char* type) {
    size_t count = 0;
    for (const TopBox& box : boxes) count += box.type == type ? 1 : 0;
    return count;
}

// One moov, before the media: the largest mdat, since the few title
// samples of a chapter track may stand in a small one of their own.
bool moovBeforeMedia(const std::vector<TopBox>& boxes) {
    const size_t moov = indexOf(boxes, "moov");
    size_t media = boxes.size();
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].type == "mdat" && (media == boxes.size() || boxes[i].size > boxes[media].size))
            media = i;
    }
    return countOf(boxes, "moov") == 1 && moov < media && media < boxes.size();
}

// The source is faststart with no free space after its moov that could
// take a cover and chapters.
bool faststartWithoutRoom(const std::vector<TopBox>& boxes) {
    const size_t moov = indexOf(boxes, "moov");
    if (!moovBeforeMedia(boxes) || moov + 1 >= boxes.size())
        return false;
    const TopBox& next = boxes[moov + 1];
    return next.type == "mdat" || (next.type == "free" && next.size <= 64);
}

bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool noHiddenFilesBeside(const Workspace& work, const std::string& name) {
    return !exists(work.file("." + name + ".zelmp4-new")) && !exists(work.file("." + name + ".zelmp4-old"));
}

uint32_t readBackChapters(const Api& api, const std::string& path, std::vector<std::string>& titles) {
    titles.clear();
    if (api.createMp4ChapterGetter() != 1)
        return 0;
    if (api.parseChapter(path.c_str()) == 0) {
        for (int32_t i = 0; i < api.mp4ChapterCount(); ++i) {
            const char* title = api.chapterTitleAtIndex(i);
            titles.push_back(title ? title : "");
        }
    }
    api.closeMp4ChapterGetter();
    return uint32_t(titles.size());
}

bool editFaststart(const Api& api, const std::string& path, const std::string& cover,
                   uint32_t secondStartMs) {
    const std::string second = "0:00:" + std::to_string(secondStartMs / 1000) + "." +
                               std::to_string(1000 + secondStartMs % 1000).substr(1);
    return api.createMp4MetadataEditor(path.c_str()) == 1 &&
           api.addMetadataTagtoMp4("album", "Faststart Kept") == 1 &&
           api.addArtCoverToMp4(cover.c_str()) == 1 && api.addchaptersToMp4("One", "0:00:00") == 1 &&
           api.addchaptersToMp4("Two", second.c_str()) == 1 && api.saveMp4Metadata() == 1 &&
           api.closeMp4MetadataEditor() == 1;
}

void runRewriteScenario(const Api& api, const Workspace& work, uint32_t secondStartMs, Checks& checks) {
    const std::string path = work.copyOfSource("faststart.m4a");
    checks.expect(!path.empty(), "a copy for the faststart edit is made");
    checks.expect(editFaststart(api, path, work.cover, secondStartMs),
                  "faststart.m4a takes a tag, a cover and two chapters");
    const auto written = readBytes(path);
    const std::vector<TopBox> boxes = written ? topLevelOf(*written) : std::vector<TopBox>{};
    checks.expect(moovBeforeMedia(boxes), "faststart.m4a holds one moov, before its media");
    checks.expect(noHiddenFilesBeside(work, "faststart.m4a"), "no hidden file is left beside faststart.m4a");
    const auto tags = readTags(path);
    checks.expect(tags && tags->album == std::string("Faststart Kept"),
                  "the album of faststart.m4a reads back");
    checks.expect(tags && tags->artwork.size() == 1 && tags->artwork[0] == kCoverPng,
                  "the cover of faststart.m4a reads back byte for byte");
    std::vector<std::string> titles;
    readBackChapters(api, path, titles);
    checks.expect(titles == std::vector<std::string>{"One", "Two"},
                  "the chapters of faststart.m4a read back");

    // The new file left room after its moov: the next small edit fits there.
    const bool edited = api.createMp4MetadataEditor(path.c_str()) == 1 &&
                        api.addMetadataTagtoMp4("artist", "Second Edit") == 1 && api.saveMp4Metadata() == 1 &&
                        api.closeMp4MetadataEditor() == 1;
    const auto again = readBytes(path);
    checks.expect(
        edited && again && written && again->size() == written->size() && moovBeforeMedia(topLevelOf(*again)),
        "a second edit of faststart.m4a fits in the room left after its moov");
    const auto retagged = readTags(path);
    checks.expect(retagged && retagged->artist == std::string("Second Edit") &&
                      retagged->album == std::string("Faststart Kept"),
                  "the second edit keeps the first one's album");
}

// A program that holds the file open without sharing delete access keeps
// the file from being replaced: the save still succeeds, inside the file.
void runHeldOpenScenario(const Api& api, const Workspace& work, uint32_t secondStartMs, Checks& checks) {
    const std::string path = work.copyOfSource("held_open.m4a");
    const HANDLE other = path.empty()
                             ? INVALID_HANDLE_VALUE
                             : CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!checks.expect(other != INVALID_HANDLE_VALUE, "another program holds held_open.m4a open")) {
        return;
    }
    BY_HANDLE_FILE_INFORMATION before;
    GetFileInformationByHandle(other, &before);
    checks.expect(editFaststart(api, path, work.cover, secondStartMs),
                  "held_open.m4a takes a tag, a cover and two chapters while another program holds it");
    BY_HANDLE_FILE_INFORMATION after;
    GetFileInformationByHandle(other, &after);
    CloseHandle(other);
    const HANDLE now = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION named;
    const bool same = now != INVALID_HANDLE_VALUE && GetFileInformationByHandle(now, &named) &&
                      named.nFileIndexLow == before.nFileIndexLow &&
                      named.nFileIndexHigh == before.nFileIndexHigh;
    if (now != INVALID_HANDLE_VALUE)
        CloseHandle(now);
    checks.expect(same && after.nFileSizeLow > before.nFileSizeLow,
                  "the path still names the held file, which took the edit");
    checks.expect(noHiddenFilesBeside(work, "held_open.m4a"), "no hidden file is left beside held_open.m4a");
    const auto tags = readTags(path);
    checks.expect(tags && tags->album == std::string("Faststart Kept") && tags->artwork.size() == 1,
                  "the album and cover of held_open.m4a read back");
    std::vector<std::string> titles;
    readBackChapters(api, path, titles);
    checks.expect(titles == std::vector<std::string>{"One", "Two"},
                  "the chapters of held_open.m4a read back");
}

// Another process waits for this editor's lock on a faststart copy while
// the save puts a new file in its place. Once it holds the lock it must see
// that the path names another file now and edit that one: an edit of the
// replaced file would be lost with it.
void runWaitingEditorScenario(const Api& api, const Workspace& work, const std::string& dllPath,
                              Checks& checks) {
    const std::string path = work.copyOfSource("waited.m4a");
    if (!checks.expect(!path.empty() && api.createMp4MetadataEditor(path.c_str()) == 1 &&
                           api.addMetadataTagtoMp4("album", "First Editor") == 1 &&
                           api.addArtCoverToMp4(work.cover.c_str()) == 1,
                       "an editor holds waited.m4a with a cover queued")) {
        return;
    }
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string command =
        "\"" + std::string(program, length) + "\" " + kEditWhenFree + " \"" + dllPath + "\" \"" + path + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION waiter = {};
    const bool started = length > 0 && length < MAX_PATH &&
                         CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &waiter) != 0;
    if (started) {
        Sleep(1500);  // well inside the waiter's five seconds
    }
    checks.expect(started, "a second process starts an editor of waited.m4a");
    checks.expect(api.saveMp4Metadata() == 1 && api.closeMp4MetadataEditor() == 1,
                  "the first editor saves waited.m4a while the second waits");
    DWORD status = 1;
    if (started) {
        WaitForSingleObject(waiter.hProcess, 30000);
        GetExitCodeProcess(waiter.hProcess, &status);
        CloseHandle(waiter.hProcess);
        CloseHandle(waiter.hThread);
    }
    checks.expect(status == 0, "the waiting editor saves its edit once the lock is free");
    const auto written = readBytes(path);
    checks.expect(written && moovBeforeMedia(topLevelOf(*written)),
                  "waited.m4a holds one moov, before its media");
    const auto tags = readTags(path);
    checks.expect(tags && tags->album == std::string("First Editor") &&
                      tags->artist == std::string("Waiting Editor") && tags->artwork.size() == 1,
                  "waited.m4a holds both editors' edits");
    checks.expect(noHiddenFilesBeside(work, "waited.m4a"), "no hidden file is left beside waited.m4a");
}

}  // namespace

const char kEditWhenFree[] = "--edit-when-free";

int editWhenFree(const Api& api, const std::string& path) {
    const bool edited = api.createMp4MetadataEditor(path.c_str()) == 1 &&
                        api.addMetadataTagtoMp4("artist", "Waiting Editor") == 1 &&
                        api.saveMp4Metadata() == 1 && api.closeMp4MetadataEditor() == 1;
    return edited ? 0 : 1;
}

void runFaststartScenario(const Api& api, const Workspace& work, const std::string& dllPath, Checks& checks) {
    const auto source = readBytes(work.source);
    if (!source || !faststartWithoutRoom(topLevelOf(*source))) {
        return;  // only a faststart source without room takes this path
    }
    const uint32_t durationMs = mediaDurationMs(work.source);
    if (!checks.expect(durationMs >= 30 && writeBytes(work.cover, kCoverPng),
                       "the faststart source lasts long enough for two chapters; a cover is made")) {
        return;
    }
    runRewriteScenario(api, work, durationMs / 2, checks);
    runHeldOpenScenario(api, work, durationMs / 2, checks);
    runWaitingEditorScenario(api, work, dllPath, checks);
    runRewriteStepScenario(api, work, checks);
}

}  // namespace zel::win
