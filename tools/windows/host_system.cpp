// The Windows side of host_system.h. Paths go through the library's own
// UTF-8/ANSI and long-path rules (platform/path_open.h), so that the tool
// opens exactly the files the library opens.
#include "host_system.h"

#include <windows.h>

#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "platform/path_open.h"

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

std::wstring wideOf(const std::string& path, platform::PathRole role) {
    return platform::widePath(path.c_str(), role);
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
    return std::filesystem::path(
        wideOf(path, forWriting ? platform::PathRole::newFile : platform::PathRole::existingFile));
}

namespace {

// The file's information by a handle that asks for no access: this opens
// what another program has open or locked. Folders open only with backup
// semantics. False with errno set when the path names no file to be had.
bool readFileInformation(const std::string& path, BY_HANDLE_FILE_INFORMATION& file) {
    const std::wstring wide = wideOf(path, platform::PathRole::existingFile);
    if (wide.empty()) {
        errno = ENOENT;
        return false;
    }
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = platform::errnoFor(GetLastError());
        return false;
    }
    file = {};
    const bool known = GetFileInformationByHandle(handle, &file) != 0;
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!known) {
        errno = platform::errnoFor(error);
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
    const std::wstring wide = wideOf(path, platform::PathRole::existingFile);
    if (wide.empty()) {
        errno = ENOENT;
        return -1;
    }
    return _wopen(wide.c_str(), flags | _O_BINARY);
}

std::FILE* openRegularFile(const std::string& path) {
    return platform::openPath(path.c_str(), "rb");
}

int makeFolder(const std::string& path) {
    const std::wstring wide = wideOf(path, platform::PathRole::newFile);
    if (wide.empty()) {
        errno = ENOENT;
        return -1;
    }
    return _wmkdir(wide.c_str());
}

std::FILE* createNewFile(const std::string& path) {
    const std::wstring wide = wideOf(path, platform::PathRole::newFile);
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
    const std::wstring wideFrom = wideOf(from, platform::PathRole::existingFile);
    const std::wstring wideTo = wideOf(to, platform::PathRole::newFile);
    if (wideFrom.empty() || wideTo.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (!MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        errno = platform::errnoFor(GetLastError());
        return -1;
    }
    return 0;
}

int removePath(const std::string& path) {
    const std::wstring wide = wideOf(path, platform::PathRole::existingFile);
    if (wide.empty()) {
        errno = ENOENT;
        return -1;
    }
    return _wunlink(wide.c_str());
}

}  // namespace zel::tool
