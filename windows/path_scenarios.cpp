// A host may hand over a path in UTF-8 or in the ANSI code page, and a path
// may pass the classic limit of 260 characters. Each form below edits a copy
// of the source (a tag, a cover read through a path of the same form, two
// chapters) and reads the chapters back through the same bytes. The copies
// stay behind, listed in path_forms.expected, for readers outside Windows.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "file_peek.h"
#include "path_text.h"
#include "platform/path_open.h"
#include "scenarios.h"

namespace zel::win {

namespace {

const char kAlbum[] = "Path Forms";

enum class Spelling { utf8, ansi };

struct PathForm {
    const char* what;
    Spelling spelling;
    std::vector<std::wstring> folders;  // below the work folder, outermost first
    std::wstring file;
    std::wstring cover;
    bool forwardSlashes;  // after the work folder, '/' in place of '\'
    bool relative;        // handed over relative to the work folder, made current
};

// Folder names that together carry a path well past 260 characters.
std::vector<std::wstring> longFolders(const std::wstring& mark) {
    std::vector<std::wstring> folders;
    for (wchar_t level = L'1'; level <= L'3'; ++level) {
        folders.push_back(mark + L" folder " + level + L" " + std::wstring(70, L'x'));
    }
    return folders;
}

std::wstring extended(const std::wstring& absolute) {
    return L"\\\\?\\" + absolute;
}

// Where the form's files go, made with the wide API in the extended-length
// form so that the setup does not lean on the module's own path handling.
bool makeFolders(const std::wstring& work, const PathForm& form, std::wstring& folder) {
    folder = work;
    for (const std::wstring& name : form.folders) {
        folder += L"\\" + name;
        if (!CreateDirectoryW(extended(folder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    return true;
}

// The bytes that the host hands over for the file at folder\name.
std::optional<std::string> spell(const std::wstring& work, const std::wstring& folder,
                                 const std::wstring& name, const PathForm& form) {
    std::wstring below = folder.substr(work.size()) + L"\\" + name;
    if (form.forwardSlashes) {
        for (wchar_t& c : below) {
            if (c == L'\\') {
                c = L'/';
            }
        }
    }
    const std::wstring path = form.relative ? below.substr(1) : work + below;
    if (form.spelling == Spelling::utf8) {
        return wideToUtf8(path);
    }
    return wideToAnsi(path);
}

// Makes folder the current one for its lifetime; an empty folder changes
// nothing.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& folder) {
        if (folder.empty()) {
            return;
        }
        wchar_t saved[MAX_PATH];
        const DWORD length = GetCurrentDirectoryW(MAX_PATH, saved);
        if (length > 0 && length < MAX_PATH && SetCurrentDirectoryW(folder.c_str())) {
            saved_.assign(saved, length);
        }
    }
    ~CurrentFolder() {
        if (!saved_.empty()) {
            SetCurrentDirectoryW(saved_.c_str());
        }
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::wstring saved_;
};

std::string relativeUtf8(const PathForm& form) {
    std::wstring relative;
    for (const std::wstring& name : form.folders) {
        relative += name + L"/";
    }
    return wideToUtf8(relative + form.file);
}

void editAndReadBack(const Api& api, const std::string& path, const std::string& cover,
                     uint32_t secondStartMs, const std::string& what, Checks& checks) {
    if (!checks.expect(api.createMp4MetadataEditor(path.c_str()) == 1, what + ": an editor opens the file")) {
        return;
    }
    checks.expect(api.addMetadataTagtoMp4("album", kAlbum) == 1, what + ": a tag is queued");
    checks.expect(api.addArtCoverToMp4(cover.c_str()) == 1, what + ": the cover file is read");
    checks.expect(
        api.addchaptersToMp4("One", "0:00:00") == 1 && api.addchaptersToMp4Ex("Two", secondStartMs) == 1,
        what + ": two chapters are queued");
    checks.expect(api.saveMp4Metadata() == 1, what + ": the edit is saved");
    checks.expect(api.closeMp4MetadataEditor() == 1, what + ": the editor closes");

    checks.expect(api.createMp4ChapterGetter() == 1, what + ": a chapter reader is made");
    checks.expect(api.parseChapter(path.c_str()) == 0, what + ": parseChapter reads the file");
    const int32_t count = api.mp4ChapterCount();
    checks.expect(count == 2, what + ": two chapters read back, found " + std::to_string(count));
    if (count == 2) {
        const char* first = api.chapterTitleAtIndex(0);
        const char* second = api.chapterTitleAtIndex(1);
        checks.expect(first != nullptr && std::string(first) == "One" && api.chapterDurationAtIndex(0) == 0 &&
                          second != nullptr && std::string(second) == "Two" &&
                          api.chapterDurationAtIndex(1) == secondStartMs,
                      what + ": the chapters read back with their titles and starts");
    }
    api.closeMp4ChapterGetter();

    const auto tags = readTags(path);
    checks.expect(tags && tags->album == std::string(kAlbum), what + ": the file carries the tag");
    checks.expect(tags && tags->artwork.size() == 1 && tags->artwork[0] == kCoverPng,
                  what + ": the file carries the cover byte for byte");
}

// The library creates files through the same opener (a save's temporary
// file): a new name is read as UTF-8 when its folder exists so read.
void checkNewFiles(const std::wstring& work, Checks& checks) {
    const std::wstring lookalike = work + L"\\\u00C3\u00A9 folder";
    if (!checks.expect(CreateDirectoryW(lookalike.c_str(), nullptr) != 0, "a folder for new files is made")) {
        return;
    }
    const struct {
        const char* what;
        std::wstring file;
        std::optional<std::string> handedOver;
    } cases[] = {
        {"a new file named in UTF-8", work + L"\\Neu \u266B.bin", wideToUtf8(work + L"\\Neu \u266B.bin")},
        {"a new file named in ANSI", work + L"\\\u00C5ngstr\u00F6m neu.bin",
         wideToAnsi(work + L"\\\u00C5ngstr\u00F6m neu.bin")},
        // Its ANSI bytes read as UTF-8 of "é folder", which does not exist.
        {"a new file in a folder named in ANSI bytes that read as UTF-8", lookalike + L"\\new.bin",
         wideToAnsi(lookalike + L"\\new.bin")},
    };
    for (const auto& c : cases) {
        if (!c.handedOver) {
            std::printf("note: code page %u cannot spell %s; skipped\n", GetACP(), c.what);
            continue;
        }
        std::FILE* file = platform::openPath(c.handedOver->c_str(), "wb");
        const bool written = file != nullptr && std::fputs("new", file) >= 0;
        const bool closed = file != nullptr && std::fclose(file) == 0;
        checks.expect(written && closed, std::string(c.what) + ": it is created and written");
        checks.expect(GetFileAttributesW(c.file.c_str()) != INVALID_FILE_ATTRIBUTES,
                      std::string(c.what) + ": it has the name that the bytes spell");
    }
}

}  // namespace

void runPathFormScenario(const Api& api, const Workspace& work, Checks& checks) {
    const std::wstring wideWork = ansiToWide(work.folder);
    const std::wstring wideSource = ansiToWide(work.source);
    const std::wstring wideCover = ansiToWide(work.cover);
    const uint32_t secondStartMs = mediaDurationMs(work.source) / 2;
    if (!checks.expect(!wideWork.empty() && secondStartMs > 0 && writeBytes(work.cover, kCoverPng),
                       "the path forms have a source and a cover image")) {
        return;
    }
    const PathForm forms[] = {
        {"a UTF-8 name outside Windows-1252",
         Spelling::utf8,
         {},
         L"Zo\u00EB Caf\u00E9 \u266B.m4a",
         L"Pochette \u266B.png",
         false,
         false},
        {"a Windows-1252 name in the ANSI code page",
         Spelling::ansi,
         {},
         L"\u00C5ngstr\u00F6m.m4a",
         L"\u00C5ngstr\u00F6m.png",
         false,
         false},
        // Its ANSI bytes C3 A9 are also UTF-8 for "é.m4a", which does not exist.
        {"an ANSI name whose bytes read as UTF-8 of no file",
         Spelling::ansi,
         {},
         L"\u00C3\u00A9.m4a",
         L"\u00C3\u00A9.png",
         false,
         false},
        {"a long path in UTF-8", Spelling::utf8, longFolders(L"\u266B"), L"Zo\u00EB \u266B long.m4a",
         L"Pochette \u266B.png", false, false},
        {"a long ASCII path with forward slashes", Spelling::ansi, longFolders(L"ascii"), L"long.m4a",
         L"cover.png", true, false},
        {"a long relative path in UTF-8", Spelling::utf8, longFolders(L"relative \u266B"), L"relative.m4a",
         L"cover.png", false, true},
    };
    checkNewFiles(wideWork, checks);
    std::string expected;
    for (const PathForm& form : forms) {
        const std::string what = form.what;
        std::wstring folder;
        if (!checks.expect(makeFolders(wideWork, form, folder), what + ": its folders are made")) {
            continue;
        }
        const auto path = spell(wideWork, folder, form.file, form);
        const auto cover = spell(wideWork, folder, form.cover, form);
        if (!path || !cover) {
            std::printf("note: code page %u cannot spell %s; that path form is skipped\n", GetACP(),
                        form.what);
            continue;
        }
        // Past MAX_PATH the wide API is handed the extended-length form,
        // which the system would otherwise refuse; wine does not refuse it.
        const std::wstring full = folder + L"\\" + form.file;
        const bool isLong = !form.folders.empty();
        if (isLong) {
            checks.expect(full.size() > MAX_PATH,
                          what + ": the full path is longer than " + std::to_string(MAX_PATH));
        }
        const bool copied =
            CopyFileW(extended(wideSource).c_str(), extended(folder + L"\\" + form.file).c_str(), FALSE) !=
                0 &&
            CopyFileW(extended(wideCover).c_str(), extended(folder + L"\\" + form.cover).c_str(), FALSE) != 0;
        if (!checks.expect(copied, what + ": the copy and its cover are made")) {
            continue;
        }
        const CurrentFolder current(form.relative ? wideWork : L"");
        checks.expect(platform::widePath(path->c_str(), platform::PathRole::existingFile) ==
                          (isLong ? extended(full) : full),
                      what + ": the path reaches the wide API as the file it names");
        editAndReadBack(api, *path, *cover, secondStartMs, what, checks);
        expected += relativeUtf8(form) + "\t" + std::to_string(secondStartMs) + "\n";
    }
    checks.expect(
        writeBytes(work.file("path_forms.expected"), std::vector<uint8_t>(expected.begin(), expected.end())),
        "the path forms are listed for readers outside Windows");
}

}  // namespace zel::win
