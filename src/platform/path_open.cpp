#include "platform/path_open.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>

#include "platform/utf16_path.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#endif

namespace zel::platform {

#ifdef _WIN32

namespace {

bool isAscii(const char* text) {
    for (; *text != '\0'; ++text) {
        if (static_cast<unsigned char>(*text) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::wstring ansiToWide(const char* path) {
    // The ANSI file functions may have been switched to the OEM code page.
    const UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    const int length = MultiByteToWideChar(codePage, 0, path, -1, nullptr, 0);
    if (length <= 0) {
        return L"";
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(codePage, 0, path, -1, &wide[0], length) != length) {
        return L"";
    }
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// The path as given while its full form fits in MAX_PATH (its NUL
// included), so that ordinary paths reach the system exactly as before;
// past that, the full path in the extended-length form.
std::wstring forWideApi(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0 || needed <= MAX_PATH) {
        return path;
    }
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
    if (written == 0 || written >= needed) {
        return path;
    }
    full.resize(written);
    const std::u16string extended = extendedLengthPath(std::u16string(full.begin(), full.end()));
    return std::wstring(extended.begin(), extended.end());
}

bool namesFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool namesFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folder that would hold the file at path.
std::wstring folderOf(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        // "C:name" is relative to the current folder of drive C.
        return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : L".";
    }
    std::wstring folder = path.substr(0, separator);
    // "C:" alone would be drive C's current folder, not its root.
    if (folder.empty() || folder.back() == L':') {
        folder += L'\\';
    }
    return folder;
}

// An existing file opened as _wfopen would ("rb", "r+b"), except that it
// shares delete access as well as reading and writing: a save that builds a
// new file beside this one may then put it in this one's place while an
// editor, or another editor waiting for the lock, holds this one open.
std::FILE* openSharingDelete(const std::wstring& path, const char* mode) {
    const bool update =
        std::char_traits<char>::find(mode, std::char_traits<char>::length(mode), '+') != nullptr;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return nullptr;
    }
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | (update ? GENERIC_WRITE : 0),
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoFor(GetLastError());
        return nullptr;
    }
    // A pipe or a device opens too, and a read of it may wait for ever.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        errno = ENXIO;
        return nullptr;
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | (update ? _O_RDWR : _O_RDONLY));
    if (descriptor < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, mode);
    if (!file) {
        _close(descriptor);
    }
    return file;
}

}  // namespace

int errnoFor(unsigned long error) {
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

std::wstring widePath(const char* path, PathRole role) {
    std::u16string utf16;
    // ASCII reads the same in UTF-8 and in every ANSI code page.
    if (!isAscii(path) && utf8ToUtf16(path, utf16)) {
        const std::wstring candidate = forWideApi(std::wstring(utf16.begin(), utf16.end()));
        const bool found =
            role == PathRole::existingFile ? namesFile(candidate) : namesFolder(folderOf(candidate));
        if (found) {
            return candidate;
        }
    }
    const std::wstring ansi = ansiToWide(path);
    return ansi.empty() ? ansi : forWideApi(ansi);
}

std::FILE* openPath(const char* path, const char* mode) {
    const PathRole role = mode[0] == 'r' ? PathRole::existingFile : PathRole::newFile;
    const std::wstring wide = widePath(path, role);
    if (wide.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    if (role == PathRole::existingFile) {
        return openSharingDelete(wide, mode);
    }
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(wide.c_str(), wideMode.c_str());
}

std::string resolvedPath(const char* path) {
    return path;
}

#else

namespace {

// A lease holder has the system's lease-break time (45 s by default) to let
// go; an open waits about as long as an editor waits for a lock.
constexpr int kLeaseRetries = 100;
constexpr std::chrono::milliseconds kLeaseRetryPause{50};

}  // namespace

std::FILE* openPath(const char* path, const char* mode) {
    if (mode[0] != 'r') {
        return std::fopen(path, mode);
    }
    const bool update = std::strchr(mode, '+') != nullptr;
    const int flags = (update ? O_RDWR : O_RDONLY) | O_NOCTTY | O_CLOEXEC;
    // Without O_NONBLOCK, opening a FIFO waits for a writer, maybe for ever.
    int descriptor = open(path, flags | O_NONBLOCK);
    // Only a file with a lease on it (a file server's) refuses such an open,
    // and the refusal asks the holder to let go: the open is tried again for
    // a while, as a blocking one would wait, but never on anything else.
    for (int retry = 0; descriptor < 0 && (errno == EWOULDBLOCK || errno == EAGAIN) && retry < kLeaseRetries;
         ++retry) {
        std::this_thread::sleep_for(kLeaseRetryPause);
        descriptor = open(path, flags | O_NONBLOCK);
    }
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat info {};
    int error = 0;
    if (fstat(descriptor, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
    } else {
        const int status = fcntl(descriptor, F_GETFL);
        if (status < 0 || fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != 0) {
            error = errno;
        }
    }
    std::FILE* file = error == 0 ? fdopen(descriptor, mode) : nullptr;
    if (file == nullptr) {
        error = error != 0 ? error : errno;
        close(descriptor);
        errno = error;
    }
    return file;
}

std::string resolvedPath(const char* path) {
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) {
        return path;
    }
    std::string target(resolved);
    std::free(resolved);
    return target;
}

#endif

}  // namespace zel::platform
