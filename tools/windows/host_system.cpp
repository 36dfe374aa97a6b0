// The Windows side of host_system.h. Paths take the form libzelmp4 gives
// them (zelmp4_system_path: its UTF-8/ANSI and long-path rules), so that the
// tool opens exactly the files the library opens.
#include "host_system.h"

#include <windows.h>

#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <zelmp4/zelmp4.h>

namespace zel::tool {
namespace {

std::string utf8Of(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();  // the terminating NUL
    return out;
}

enum class PathRole { existingFile, newFile };

// Empty when the bytes fit no code page.
std::wstring wideOf(const std::string& path, PathRole role) {
    void* wide = nullptr;
    size_t size = 0;
    std::wstring out;
    if (zelmp4_system_path(path.c_str(), role == PathRole::newFile ? 1 : 0, &wide, &size) == ZELMP4_OK) {
        out.assign(static_cast<const wchar_t*>(wide), size / sizeof(wchar_t));
    }
    zelmp4_buffer_free(wide);
    return out;
}

// The errno value that stands for a Windows error code of a file call.
int errnoFor(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

UINT consoleCodePageAtStart = 0;

void restoreConsoleCodePage() {
    SetConsoleOutputCP(consoleCodePageAtStart);
}

}  // namespace

std::vector<std::string> hostArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(utf8Of(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

void prepareStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
        GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode)) {
        consoleCodePageAtStart = GetConsoleOutputCP();
        if (consoleCodePageAtStart != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
            std::atexit(restoreConsoleCodePage);
        }
    }
}

std::filesystem::path streamPath(const std::string& path, bool forWriting) {
    return std::filesystem::path(wideOf(path, forWriting ? PathRole::newFile : PathRole::existingFile));
}

namespace {

// The file's information by a handle that asks for no access: this opens
// what another program has open or locked. Folders open only with backup
// semantics. False with errno set when the path names no file to be had.
bool readFileInformation(const std::string& path, BY_HANDLE_FILE_INFORMATION& file) {
    const std::wstring wide = wideOf(path, PathRole::existingFile);
    if (wide.empty()) {
        errno = ENOENT;
        return false;
    }
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoFor(GetLastError());
        return false;
    }
    file = {};
    const bool known = GetFileInformationByHandle(handle, &file) != 0;
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!known) {
        errno = errnoFor(error);
    }
    return known;
}

}  // namespace

// What stat gives the tool: the kind, the size and who the file is (volume
// and file index, which another file put in its place does not share).
int statPath(const std::string& path, struct stat& info) {
    BY_HANDLE_FILE_INFORMATION file{};
    if (!readFileInformation(path, file)) {
        return -1;
    }
    info = {};
    info.st_mode = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? S_IFDIR : S_IFREG;
    info.st_size =
        static_cast<decltype(info.st_size)>((uint64_t{file.nFileSizeHigh} << 32) | file.nFileSizeLow);
    info.st_dev = static_cast<decltype(info.st_dev)>(file.dwVolumeSerialNumber);
    info.st_ino = static_cast<decltype(info.st_ino)>(file.nFileIndexLow ^ file.nFileIndexHigh);
    return 0;
}

// The whole file index: st_ino has only 16 bits here.
std::optional<FileKey> fileKeyOf(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION file{};
    if (!readFileInformation(path, file)) {
        return std::nullopt;
    }
    return FileKey{file.dwVolumeSerialNumber, (uint64_t{file.nFileIndexHigh} << 32) | file.nFileIndexLow};
}

int openPath(const std::string& path, int flags) {
    const std::wstring wide = wideOf(path, PathRole::existingFile);
    if (wide.empty()) {
        errno = ENOENT;
        return -1;
    }
    return _wopen(wide.c_str(), flags | _O_BINARY);
}

std::FILE* openRegularFile(const std::string& path) {
    const std::wstring wide = wideOf(path, PathRole::existingFile);
    if (wide.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return nullptr;
    }
    // Shared for deletion, so that a new file may take its place meanwhile.
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoFor(GetLastError());
        return nullptr;
    }
    // A pipe or a device opens too, and a read of it may wait for ever.
    const int descriptor = GetFileType(handle) == FILE_TYPE_DISK
                               ? _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_RDONLY)
                               : -1;
    if (descriptor < 0) {
        errno = GetFileType(handle) == FILE_TYPE_DISK ? EMFILE : ENXIO;
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "rb");
    if (file == nullptr) {
        _close(descriptor);
    }
    return file;
}

int makeFolder(const std::string& path) {
    const std::wstring wide = wideOf(path, PathRole::newFile);
    if (wide.empty()) {
        errno = ENOENT;
        return -1;
    }
    return _wmkdir(wide.c_str());
}

std::FILE* createNewFile(const std::string& path) {
    const std::wstring wide = wideOf(path, PathRole::newFile);
    if (wide.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    const int descriptor =
        _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) {
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int error = errno;
        _close(descriptor);
        errno = error;
    }
    return file;
}

int renamePath(const std::string& from, const std::string& to) {
    const std::wstring wideFrom = wideOf(from, PathRole::existingFile);
    const std::wstring wideTo = wideOf(to, PathRole::newFile);
    if (wideFrom.empty() || wideTo.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (!MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        errno = errnoFor(GetLastError());
        return -1;
    }
    return 0;
}

int removePath(const std::string& path) {
    const std::wstring wide = wideOf(path, PathRole::existingFile);
    if (wide.empty()) {
        errno = ENOENT;
        return -1;
    }
    return _wunlink(wide.c_str());
}

}  // namespace zel::tool
