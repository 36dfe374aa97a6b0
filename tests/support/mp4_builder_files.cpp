// Files on disk for tests: write, read, temporary directories, the live moov.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/mp4_builder.h"

namespace zel::test {

// A failed open leaves the stream in a failed state, so the one check after the write covers both
// steps.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives the same empty result as an empty file.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelmp4-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards the pattern holds the real
    // directory name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken permissions away from the directory, which would block the removal.
    // The error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

// Walks the top-level boxes and returns the first moov with its header, or nothing if there is
// none or a size on the way does not fit.
Bytes liveMoovBytes(const std::string& path) {
    const Bytes file = readFile(path);
    uint64_t offset = 0;
    while (file.size() - offset >= 8) {
        uint64_t size = readBe32(&file[offset]);
        uint64_t header = 8;
        if (size == 1) {
            if (file.size() - offset < 16)
                return {};
            size = readBe64(&file[offset + 8]);
            header = 16;
        } else if (size == 0) {
            size = file.size() - offset;
        }
        // Comparing with the remaining bytes avoids overflow in offset + size and keeps offset
        // within the file. A size below the header length could stall the walk.
        if (size < header || size > file.size() - offset)
            return {};
        if (std::equal(file.begin() + offset + 4, file.begin() + offset + 8, "moov"))
            return Bytes(file.begin() + offset, file.begin() + offset + size);
        offset += size;
    }
    return {};
}

}  // namespace zel::test
