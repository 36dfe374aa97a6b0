/*
 * Saves by filling a new file beside the original and renaming it over the original. create()
 * checks the conditions and opens both files, write() and copyFromOriginal() fill the new one, and
 * replaceOriginal() gives it the original's attributes, syncs it and renames it. Until the rename
 * the original is only read, and dropping the object deletes the new file. The steps ask a test
 * hook first, which can make them fail or act as if the process had died. On Windows create()
 * returns null.
 */
#include "replacement_file.h"

#include <vector>

#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#endif

namespace zel::mp4 {

namespace {

ReplacementStepHook gHook = nullptr;

}  // namespace

void setReplacementStepHookForTesting(ReplacementStepHook hook) {
    gHook = hook;
}

// `/a/b.mp4` gives `/a/.b.mp4.zelmp4-new`. The same directory keeps the rename within one file
// system, and the fixed name lets a later save find what a killed one left behind.
std::string replacementPathFor(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return dir + "." + name + ".zelmp4-new";
}

#ifdef _WIN32

// No rewrite on Windows: a save falls back to the places inside the file.
struct ReplacementFile::Handles {};

std::unique_ptr<ReplacementFile> ReplacementFile::create(const std::string&, uint64_t) {
    return nullptr;
}
ReplacementFile::ReplacementFile(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
ReplacementFile::~ReplacementFile() = default;
bool ReplacementFile::write(uint64_t, const void*, uint64_t) {
    return false;
}
bool ReplacementFile::copyFromOriginal(uint64_t, uint64_t, uint64_t) {
    return false;
}
ReplacementFile::Outcome ReplacementFile::replaceOriginal() {
    return Outcome::refused;
}
bool ReplacementFile::crashed() const {
    return false;
}
void removeLeftoverReplacement(const std::string&) {}

#else

namespace {

StepFault faultAt(ReplacementStep step) {
    return gHook ? gHook(step) : StepFault::none;
}

// `/a/b.mp4` gives `/a`, `/b.mp4` gives `/` and a bare name gives `.`, so the result can be opened
// as a directory in each case.
std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

struct ReplacementFile::Handles {
    std::string path;
    std::string temp;
    struct stat original {};
    int source = -1;
    int target = -1;
    bool renamed = false;
    bool crashed = false;  // a test stopped the save as if the process died

    // Also runs on the early returns of create(). After the rename `temp` is no longer this
    // object's file, and after a simulated crash it has to stay, as it would after a real one.
    ~Handles() {
        if (target >= 0)
            close(target);
        if (source >= 0)
            close(source);
        if (!renamed && !crashed)
            unlink(temp.c_str());
    }

    // False when the step may not run; a crash also stops everything after it.
    bool enter(ReplacementStep step) {
        // `crashed` is never reset, so later steps stop here without asking the hook.
        if (crashed)
            return false;
        switch (faultAt(step)) {
            case StepFault::none:
                return true;
            case StepFault::crash:
                crashed = true;
                return false;
            case StepFault::error:
                return false;
        }
        return false;
    }
};

// A missing file is no error. Not to be called while a ReplacementFile for the same path is being
// filled: it uses the same name, and its rename would fail.
void removeLeftoverReplacement(const std::string& path) {
    unlink(replacementPathFor(path).c_str());
}

std::unique_ptr<ReplacementFile> ReplacementFile::create(const std::string& path, uint64_t size) {
    auto handles = std::make_unique<Handles>();
    handles->path = path;
    handles->temp = replacementPathFor(path);
    // A second name would keep naming the old file after the rename.
    if (stat(path.c_str(), &handles->original) != 0 || !S_ISREG(handles->original.st_mode) ||
        handles->original.st_nlink != 1)
        return nullptr;
    struct statvfs disk {};
    // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 are 4,096,000 bytes. Nothing
    // is reserved, so a later write can still run out of space.
    if (statvfs(directoryOf(path).c_str(), &disk) != 0 || uint64_t(disk.f_bavail) * disk.f_frsize < size)
        return nullptr;
    // O_EXCL below fails on an existing name, so a leftover has to go first.
    removeLeftoverReplacement(path);
    handles->source = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handles->source < 0)
        return nullptr;
    // Mode 0600 keeps other users out of the copy until replaceOriginal() sets the original's
    // mode.
    handles->target = open(handles->temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (handles->target < 0)
        return nullptr;
    return std::unique_ptr<ReplacementFile>(new ReplacementFile(std::move(handles)));
}

ReplacementFile::ReplacementFile(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

ReplacementFile::~ReplacementFile() = default;

bool ReplacementFile::crashed() const {
    return handles_->crashed;
}

bool ReplacementFile::write(uint64_t offset, const void* data, uint64_t size) {
    if (!handles_->enter(ReplacementStep::write))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t done = pwrite(handles_->target, bytes, size_t(size), off_t(offset));
        // pwrite may take fewer bytes than asked, so the loop moves on by what was written. A
        // result of 0 counts as a failure, or the loop could spin forever.
        if (done <= 0) {
            if (done < 0 && errno == EINTR)
                continue;
            return false;
        }
        bytes += done;
        offset += uint64_t(done);
        size -= uint64_t(done);
    }
    return true;
}

bool ReplacementFile::copyFromOriginal(uint64_t from, uint64_t to, uint64_t size) {
    if (!handles_->enter(ReplacementStep::copy))
        return false;
#ifdef __linux__
    off_t in = off_t(from);
    off_t out = off_t(to);
    while (size > 0) {
        const ssize_t done = copy_file_range(handles_->source, &in, handles_->target, &out, size_t(size), 0);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;  // not supported here, or the source ended: the buffer copies the rest
        size -= uint64_t(done);
    }
    // The kernel call advanced both offsets by what it copied. If it stopped after 4 of 10 MB, the
    // buffer loop goes on at 4 MB with 6 left.
    from = uint64_t(in);
    to = uint64_t(out);
#endif
    // At most 1 MiB; empty when nothing is left, and then the loop below does not run.
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(size, 1 << 20)));
    while (size > 0) {
        const size_t piece = size_t(std::min<uint64_t>(size, buffer.size()));
        const ssize_t got = pread(handles_->source, buffer.data(), piece, off_t(from));
        if (got < 0 && errno == EINTR)
            continue;
        // A source that ends early fails the copy, since the new file would lack those bytes.
        if (got <= 0)
            return false;
        for (size_t done = 0; done < size_t(got);) {
            const ssize_t put =
                pwrite(handles_->target, buffer.data() + done, size_t(got) - done, off_t(to + done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += size_t(put);
        }
        from += uint64_t(got);
        to += uint64_t(got);
        size -= uint64_t(got);
    }
    return true;
}

namespace {

// Extended attributes (ACLs included) of the original onto the new file.
bool copyExtendedAttributes(int source, int target) {
#ifdef __linux__
    // Without a buffer the call only tells the length of the name list. ENOTSUP means the file
    // system keeps no such attributes, so there is nothing to lose.
    const ssize_t length = flistxattr(source, nullptr, 0);
    if (length < 0)
        return errno == ENOTSUP;
    std::vector<char> names(size_t(length) + 1, '\0');
    if (length > 0 && flistxattr(source, names.data(), names.size()) < 0)
        return false;
    // The names lie end to end, each closed by a zero byte: `user.a` takes 7 bytes.
    for (size_t at = 0; at < size_t(length); at += std::string(names.data() + at).size() + 1) {
        const char* name = names.data() + at;
        const ssize_t size = fgetxattr(source, name, nullptr, 0);
        if (size < 0)
            return false;
        // A size of 0 would ask for the length alone; the spare byte makes an empty value an
        // ordinary read.
        std::vector<char> value(size_t(size) + 1);
        const ssize_t got = fgetxattr(source, name, value.data(), value.size());
        if (got < 0 || fsetxattr(target, name, value.data(), size_t(got), 0) != 0)
            return false;
    }
#else
    (void)source;
    (void)target;
#endif
    return true;
}

}  // namespace

// `refused` means the original is still in place under its name. `failed` is the answer once the
// rename has happened, and for a simulated crash at any step.
ReplacementFile::Outcome ReplacementFile::replaceOriginal() {
    Handles& h = *handles_;
    // Owner and group where permitted (the group alone for a member of it);
    // then the mode, since a change of owner clears set-ID bits.
    if (fchown(h.target, h.original.st_uid, h.original.st_gid) != 0)
        (void)!fchown(h.target, uid_t(-1), h.original.st_gid);
    if (fchmod(h.target, h.original.st_mode & 07777) != 0 || !copyExtendedAttributes(h.source, h.target))
        return Outcome::refused;
    // The contents must reach the disk before the name points at them, or a power loss after the
    // rename could leave an incomplete file there.
    if (!h.enter(ReplacementStep::sync) || fsync(h.target) != 0)
        return h.crashed ? Outcome::failed : Outcome::refused;
    if (!h.enter(ReplacementStep::rename) || rename(h.temp.c_str(), h.path.c_str()) != 0)
        return h.crashed ? Outcome::failed : Outcome::refused;
    h.renamed = true;
    if (!h.enter(ReplacementStep::syncDirectory))
        return Outcome::failed;
    // The rename is a change to the directory and lasts through a power loss only once the
    // directory is synced too.
    const int dir = open(directoryOf(h.path).c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = dir >= 0 && fsync(dir) == 0;
    if (dir >= 0)
        close(dir);
    return synced ? Outcome::replaced : Outcome::failed;
}

#endif

}  // namespace zel::mp4
