// The replacement file on Windows: a new file beside the original, put in
// its place by ReplaceFileW.
#ifdef _WIN32

#include <algorithm>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "mp4/save/replacement_file.h"
#include "mp4/save/replacement_steps.h"
#include "platform/path_open.h"
#include "platform/utf16_path.h"

namespace zel::mp4 {

namespace {

// Files are read and written in pieces of this size, so that neither a
// buffer nor one call grows with the file.
constexpr DWORD kPiece = 1 << 20;

// The full form of a path, in the extended-length form when it passes the
// classic limit: the hidden names are longer than the original's.
std::wstring fullWidePath(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
    if (written == 0 || written >= needed)
        return path;
    full.resize(written);
    if (full.size() < MAX_PATH - 1)
        return full;
    const std::u16string extended = platform::extendedLengthPath(std::u16string(full.begin(), full.end()));
    return std::wstring(extended.begin(), extended.end());
}

struct HiddenNames {
    std::wstring original;
    std::wstring folder;  // ends in a separator
    std::wstring replacement;
    std::wstring backup;  // where ReplaceFileW puts the original on its way out
};

bool hiddenNamesFor(const std::string& path, HiddenNames& names) {
    const std::wstring wide = platform::widePath(path.c_str(), platform::PathRole::existingFile);
    if (wide.empty())
        return false;
    names.original = fullWidePath(wide);
    const size_t separator = names.original.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return false;
    names.folder = names.original.substr(0, separator + 1);
    const std::wstring name = names.original.substr(separator + 1);
    names.replacement = fullWidePath(names.folder + L"." + name + L".zelmp4-new");
    names.backup = fullWidePath(names.folder + L"." + name + L".zelmp4-old");
    return true;
}

OVERLAPPED at(uint64_t offset) {
    OVERLAPPED position = {};
    position.Offset = DWORD(offset);
    position.OffsetHigh = DWORD(offset >> 32);
    return position;
}

bool writeAll(HANDLE file, uint64_t offset, const uint8_t* bytes, uint64_t size) {
    while (size > 0) {
        const DWORD piece = DWORD(std::min<uint64_t>(size, kPiece));
        OVERLAPPED position = at(offset);
        DWORD done = 0;
        if (!WriteFile(file, bytes, piece, &done, &position) || done == 0)
            return false;
        bytes += done;
        offset += done;
        size -= done;
    }
    return true;
}

struct PlatformHandles final : ReplacementFile::Handles {
    HiddenNames names;
    HANDLE source = INVALID_HANDLE_VALUE;  // the editor's, not closed here
    HANDLE target = INVALID_HANDLE_VALUE;
    bool renamed = false;

    bool writeAt(uint64_t offset, const uint8_t* bytes, uint64_t size) override {
        return writeAll(target, offset, bytes, size);
    }

    ~PlatformHandles() override {
        closeAll();
        if (!renamed && !crashed)
            DeleteFileW(names.replacement.c_str());
    }

    void closeAll() {
        if (target != INVALID_HANDLE_VALUE)
            CloseHandle(target);
        target = INVALID_HANDLE_VALUE;
    }
};

}  // namespace

void removeLeftoverReplacement(const std::string& path) {
    HiddenNames names;
    if (!hiddenNamesFor(path, names))
        return;
    DeleteFileW(names.replacement.c_str());
    // Only a replace that finished leaves the original under this name
    // while the path names a file.
    DeleteFileW(names.backup.c_str());
}

std::unique_ptr<ReplacementFile> ReplacementFile::create(const std::string& path, NativeHandle original,
                                                         const ReplacementShape& shape,
                                                         ZelMp4Fallback& refusal) {
    runRewriteStartHook(path);
    refusal = ZelMp4FallbackLayout;
    auto handles = std::make_unique<PlatformHandles>();
    handles->source = reinterpret_cast<HANDLE>(original);
    if (original == kNoNativeHandle || !hiddenNamesFor(path, handles->names))
        return nullptr;
    const HiddenNames& names = handles->names;
    // A second name would keep naming the old file after the replace.
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handles->source, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return nullptr;
    refusal = ZelMp4FallbackHardLinks;
    if (information.nNumberOfLinks != 1)
        return nullptr;
    ULARGE_INTEGER available;
    refusal = ZelMp4FallbackFolder;
    if (!GetDiskFreeSpaceExW(names.folder.c_str(), &available, nullptr, nullptr))
        return nullptr;
    refusal = ZelMp4FallbackDiskRoom;
    if (available.QuadPart < shape.size)
        return nullptr;
    removeLeftoverReplacement(path);
    refusal = ZelMp4FallbackFolder;
    handles->target = CreateFileW(names.replacement.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handles->target == INVALID_HANDLE_VALUE)
        return nullptr;
    refusal = ZelMp4FallbackNone;
    return std::unique_ptr<ReplacementFile>(new ReplacementFile(std::move(handles)));
}

bool ReplacementFile::copyFromOriginal(uint64_t from, uint64_t to, uint64_t size) {
    PlatformHandles& h = static_cast<PlatformHandles&>(*handles_);
    if (!h.enter(ReplacementStep::copy))
        return false;
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(size, kPiece)));
    while (size > 0) {
        const DWORD piece = DWORD(std::min<uint64_t>(size, buffer.size()));
        OVERLAPPED position = at(from);
        DWORD got = 0;
        if (!ReadFile(h.source, buffer.data(), piece, &got, &position) || got == 0 ||
            !writeAll(h.target, to, buffer.data(), got))
            return false;
        from += got;
        to += got;
        size -= got;
    }
    return true;
}

ReplacementFile::Outcome ReplacementFile::replaceOriginal(ZelMp4Fallback& refusal,
                                                          const std::function<bool()>& holdReaders) {
    PlatformHandles& h = static_cast<PlatformHandles&>(*handles_);
    refusal = ZelMp4FallbackWriteFailed;
    if (!h.enter(ReplacementStep::sync) || !FlushFileBuffers(h.target))
        return h.crashed ? Outcome::failed : Outcome::refused;
    // ReplaceFileW opens both files itself, and the new one was made without
    // sharing.
    h.closeAll();
    refusal = ZelMp4FallbackInUse;
    if (!holdReaders())
        return Outcome::refused;
    if (!h.enter(ReplacementStep::rename)) {
        refusal = ZelMp4FallbackRenameFailed;
        return h.crashed ? Outcome::failed : Outcome::refused;
    }
    const HiddenNames& names = h.names;
    // ReplaceFileW rather than a rename over the original: it gives the new
    // file the original's security descriptor, attributes and named streams,
    // as the POSIX side copies mode, owner and extended attributes. With a
    // backup name each of its failures leaves both files under known names.
    if (ReplaceFileW(names.original.c_str(), names.replacement.c_str(), names.backup.c_str(), 0, nullptr,
                     nullptr)) {
        h.renamed = true;
        DeleteFileW(names.backup.c_str());
    } else {
        switch (GetLastError()) {
            case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
                // The original stands under the backup name and the new file
                // under its hidden one: finish the move, or put the original back.
                if (MoveFileExW(names.replacement.c_str(), names.original.c_str(), MOVEFILE_WRITE_THROUGH)) {
                    h.renamed = true;
                    DeleteFileW(names.backup.c_str());
                    break;
                }
                if (!MoveFileExW(names.backup.c_str(), names.original.c_str(), MOVEFILE_WRITE_THROUGH)) {
                    h.crashed = true;  // keep both files for whoever looks
                    return Outcome::failed;
                }
                return Outcome::refused;
            case ERROR_NOT_SUPPORTED:
            case ERROR_INVALID_FUNCTION:
            case ERROR_INVALID_PARAMETER:
            case ERROR_CALL_NOT_IMPLEMENTED:
                // A file system that cannot merge the two files' streams and
                // descriptors still renames one over the other in one step.
                if (!MoveFileExW(names.replacement.c_str(), names.original.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                    return Outcome::refused;
                h.renamed = true;
                break;
            default:
                // Held open without shared delete by another program, or not
                // removable: both files keep their names.
                return Outcome::refused;
        }
    }
    // Windows offers no sync of a folder to a program without backup rights.
    // A flush of the file under its new name commits the file system's
    // journal, which carries the rename, as far as the file system keeps one.
    if (!h.enter(ReplacementStep::syncDirectory))
        return Outcome::failed;
    const HANDLE named = CreateFileW(names.original.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool flushed = named != INVALID_HANDLE_VALUE && FlushFileBuffers(named);
    if (named != INVALID_HANDLE_VALUE)
        CloseHandle(named);
    return flushed ? Outcome::replaced : Outcome::failed;
}

}  // namespace zel::mp4

#endif
