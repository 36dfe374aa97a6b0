// What the tool asks of the system in a different way on Windows: its
// arguments and output in UTF-8, and files named by UTF-8 paths. Elsewhere
// each of these is the plain POSIX call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace zel::tool {

// The program's arguments in UTF-8, argv[0] first. On Windows they are read
// from the UTF-16 command line, since the char** of main holds them in the
// ANSI code page, which loses every character it cannot spell; elsewhere
// they are argv as it stands.
std::vector<std::string> hostArguments(int argc, char** argv);

// Readies the standard streams for UTF-8 bytes that pass as they stand: on
// Windows binary mode (no CR added, none taken away) and, on a console, the
// UTF-8 code page until the program ends. Nothing to do elsewhere.
void prepareStandardStreams();

// A UTF-8 path as the file streams take it: on Windows its UTF-16 form,
// extended-length when it is too long for the classic limit. forWriting
// names a file that need not exist yet.
std::filesystem::path streamPath(const std::string& path, bool forWriting = false);

// stat, open (then close the descriptor) and mkdir for UTF-8 paths, with
// errno set as those calls set it.
int statPath(const std::string& path, struct stat& info);

// Which file a path names, the same for every path to it (another spelling,
// a link): its device and its number there. Absent when it names none.
struct FileKey {
    uint64_t device = 0;
    uint64_t index = 0;
    bool operator==(const FileKey& other) const { return device == other.device && index == other.index; }
};
std::optional<FileKey> fileKeyOf(const std::string& path);
int openPath(const std::string& path, int flags);
int makeFolder(const std::string& path);

// A new file at path, open for writing, created only where nothing is:
// null with errno EEXIST when path names anything, a symbolic link to
// nothing included (which is then left alone, not followed).
std::FILE* createNewFile(const std::string& path);

// A file to read, open in "rb", when path names a regular file: a folder is
// refused with EISDIR, a FIFO, device or socket with ENXIO, without waiting
// on it. Null, with errno set, otherwise.
std::FILE* openRegularFile(const std::string& path);

// rename and unlink for UTF-8 paths: rename puts from in place of whatever
// to names (a symbolic link itself, not the file it leads to).
int renamePath(const std::string& from, const std::string& to);
int removePath(const std::string& path);

}  // namespace zel::tool
