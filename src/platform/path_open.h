// The one way the library opens a path. On Windows a path may come in UTF-8
// or in the ANSI code page, and may be longer than the classic 260
// characters; elsewhere a path is bytes and goes to fopen unchanged.
#pragma once

#include <cstdio>
#include <string>

namespace zel::platform {

// Opens path with a C library mode ("rb", "r+b", "wb", ...). A mode that
// begins with 'r' needs the file to exist, and a regular file at that: a
// folder is refused with EISDIR, a FIFO, device or socket with ENXIO (what
// opening a socket gives), without waiting on it: it is opened without
// blocking, then checked. Any other
// mode may create the file. Null, with errno set, when it cannot be opened.
// On Windows an existing file is opened sharing delete access, so that a new
// file may be put in its place while it is open, as on POSIX.
std::FILE* openPath(const char* path, const char* mode);

// The file that path names at the end of every symbolic link, as a path that
// goes on naming it after the process changes its working directory: the
// name a save renames a new version of the file over, so that a link stays a
// link to the edited file. The path as given when it cannot be resolved (it
// names nothing yet, or on Windows, where it is used as given).
std::string resolvedPath(const char* path);

#ifdef _WIN32
enum class PathRole { existingFile, newFile };

// The UTF-16 form of path, ready for any wide API call (_wfopen, CreateFileW,
// MoveFileExW). The bytes are read as UTF-8 when they are well-formed UTF-8
// and, read so, name an existing file (for newFile: a folder that exists);
// otherwise in the code page of the ANSI file functions, as those functions
// would read them. A path whose full form is too long for the classic limit
// comes out in the extended-length form. Empty when the bytes fit no code
// page.
std::wstring widePath(const char* path, PathRole role);

// The errno value that stands for a Windows error code of a file call (a
// DWORD, as GetLastError gives it); EIO for one it does not know.
int errnoFor(unsigned long error);
#endif

}  // namespace zel::platform
