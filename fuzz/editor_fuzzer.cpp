// The library's editor and chapter reader on a hostile file, driven by a
// hostile host: the input is a file followed by a script of calls, so both
// the file and the values a host passes (track pairs, numbers, genre names,
// chapter times, cover bytes) are mutated. A file the editor opened must
// still open after it is released, and the chapter reader must answer every
// index cleanly.
//
// Input layout: FILE, SCRIPT, then the script's length as 2 big-endian bytes.
// Script lines, each ended by '\n':
//   t KEY=VALUE   addTag(KEY, VALUE with its NUL)
//   c BYTES       addTag("cover", BYTES)
//   h TITLE=TIME  addChapter(TITLE, TIME)
//   m TITLE=MS    addChapterAt(TITLE, MS as a decimal, may be negative)
//   s             save()
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chapters/nelMp4ChapterGetter.h"
#include "editor/nelmp4metadata.h"
#include "memory_disk.h"
#include "mp4/container.h"

namespace {

using zel::fuzzFault;

struct Split {
    const uint8_t* file;
    size_t fileSize;
    std::string script;
};

Split splitInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return {data, size, {}};
    }
    size_t scriptSize = size_t{data[size - 2]} << 8 | data[size - 1];
    scriptSize = scriptSize < size - 2 ? scriptSize : size - 2;
    const size_t fileSize = size - 2 - scriptSize;
    return {data, fileSize, std::string(reinterpret_cast<const char*>(data + fileSize), scriptSize)};
}

void runLine(zel::nelmp4metadata& editor, const std::string& line) {
    if (line.empty()) {
        return;
    }
    const std::string rest = line.substr(1);
    const size_t equals = rest.find('=');
    const std::string left = rest.substr(0, equals);
    const std::string right = equals == std::string::npos ? std::string() : rest.substr(equals + 1);
    switch (line[0]) {
        case 't':
            editor.addTag(left.c_str(), right.c_str(), static_cast<uint32_t>(right.size() + 1));
            break;
        case 'c':
            editor.addTag("cover", rest.data(), static_cast<uint32_t>(rest.size()));
            break;
        case 'h':
            editor.addChapter(left.c_str(), right.c_str());
            break;
        case 'm':
            editor.addChapterAt(left.c_str(), std::strtoll(right.c_str(), nullptr, 10));
            break;
        case 's':
            editor.save();
            break;
        default:
            break;
    }
}

void readChapters(const char* path) {
    zel::nelMp4ChapterGetter getter;
    const int32_t parsed = getter.parse(path);
    if (parsed != 0 && parsed != -4) {
        fuzzFault("parse gave a status other than 0 or -4");
    }
    const int32_t count = getter.count();
    if (count < 0 || (parsed != 0 && count != 0)) {
        fuzzFault("the chapter count is negative, or set after a failed parse");
    }
    volatile size_t titleBytes = 0;  // reads every title byte for AddressSanitizer
    for (int32_t index = -1; index <= count; ++index) {
        const char* title = getter.titleAt(index);
        const int64_t start = getter.startAt(index);
        const bool inRange = index >= 0 && index < count;
        if (inRange != (title != nullptr)) {
            fuzzFault("titleAt answered wrongly for an index in or out of range");
        }
        if (start < 0 || start > int64_t{0xFFFFFFFF} || (!inRange && start != 0)) {
            fuzzFault("startAt gave a start outside 0 to 2^32-1, or one out of range");
        }
        if (title != nullptr) {
            titleBytes = titleBytes + std::strlen(title);
        }
    }
    getter.clear();
    if (getter.count() != 0) {
        fuzzFault("clear left chapters behind");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = zel::installMemoryDisk();
    zel::MemoryDisk& disk = zel::memoryDisk();
    const Split input = splitInput(data, size);
    disk.reset(input.file, input.fileSize);
    disk.writableOpensAllowed = true;

    bool opened = false;
    {
        zel::nelmp4metadata editor;
        opened = editor.open(path) == 0;
        size_t begin = 0;
        while (begin < input.script.size()) {
            size_t end = input.script.find('\n', begin);
            end = end == std::string::npos ? input.script.size() : end;
            runLine(editor, input.script.substr(begin, end - begin));
            begin = end + 1;
        }
        editor.save();
        editor.release();
    }
    if (opened) {
        MP4FileHandle file = MP4Read(path);
        if (file == MP4_INVALID_FILE_HANDLE) {
            fuzzFault("a file the editor opened no longer opens after its save");
        }
        MP4Close(file, 0);
    }
    readChapters(path);
    return 0;
}
