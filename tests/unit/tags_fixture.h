// Shared pieces of the tag tests: files built from a FileSpec, handles and
// tag sets released at scope exit, and the bytes of a file's item list.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mp4/boxes/box.h"
#include "mp4/container.h"
#include "mp4/mp4_file.h"
#include "support/mp4_builder.h"

namespace zel::test {

class OpenedFile {
public:
    explicit OpenedFile(MP4FileHandle handle) : handle_(handle) {}
    ~OpenedFile() { MP4Close(handle_, 0); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    MP4FileHandle handle() const { return handle_; }
    mp4::Mp4File& file() const { return *mp4::fileFromHandle(handle_); }
    void close() {
        MP4Close(handle_, 0);
        handle_ = MP4_INVALID_FILE_HANDLE;
    }

private:
    MP4FileHandle handle_;
};

class TagSet {
public:
    TagSet() : tags_(MP4TagsAlloc()) {}
    ~TagSet() { MP4TagsFree(tags_); }
    TagSet(const TagSet&) = delete;
    TagSet& operator=(const TagSet&) = delete;

    const MP4Tags* get() const { return tags_; }
    const MP4Tags* operator->() const { return tags_; }

private:
    const MP4Tags* tags_;
};

inline Bytes boxBytes(const mp4::Box& box) {
    Bytes out;
    box.appendTo(out);
    return out;
}

// moov/udta/meta/ilst as the layer holds it in memory; empty when missing.
inline Bytes itemListBytes(const mp4::Mp4File& file) {
    const mp4::Box* ilst = file.moov.find({mp4::fourCc("udta"), mp4::fourCc("meta"), mp4::fourCc("ilst")});
    return ilst ? boxBytes(*ilst) : Bytes{};
}

inline Bytes udtaBytes(const mp4::Mp4File& file) {
    const mp4::Box* udta = file.moov.child(mp4::fourCc("udta"));
    return udta ? boxBytes(*udta) : Bytes{};
}

// A FileSpec whose ilst holds these items.
inline FileSpec fileWithItems(std::vector<BoxSpec> items) {
    FileSpec spec;
    spec.items = std::move(items);
    return spec;
}

class TagsFileTest : public ::testing::Test {
protected:
    std::string writeBuilt(const FileSpec& spec, std::string_view name = "in.m4a") {
        std::string path = dir_.file(name);
        writeFile(path, buildFile(spec));
        return path;
    }

    TempDir dir_;
};

inline std::optional<std::string> textOf(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

}  // namespace zel::test
