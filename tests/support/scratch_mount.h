// A small tmpfs of its own for one test, where the test may mount one (as
// root, in a container that allows it): a file system that can be filled or
// made read-only without touching anything else.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zel::test {

class ScratchMount {
public:
    ScratchMount(const std::string& path, const std::string& options) : path_(path) {
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            error_ = std::strerror(errno);
        } else if (mount("zelmp4-scratch", path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            error_ = std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    ~ScratchMount() {
        if (mounted_)
            umount2(path_.c_str(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    bool makeReadOnly() {
        return mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // Fills the file system with one more file, then frees `leave` bytes of
    // it again: a write of more than that fails part way.
    bool fillLeaving(off_t leave) {
        const std::string filler = file("filler");
        std::FILE* fill = std::fopen(filler.c_str(), "wb");
        if (!fill)
            return false;
        const std::vector<char> block(4096, 0);
        off_t written = 0;
        while (std::fwrite(block.data(), 1, block.size(), fill) == block.size() && std::fflush(fill) == 0)
            written += off_t(block.size());
        std::fclose(fill);
        return truncate(filler.c_str(), written > leave ? written - leave : 0) == 0;
    }

private:
    std::string path_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace zel::test
