/*
 * Converts between the body of a `chpl` box, which stores chapter starts, and chapter lists, which
 * hold durations. Reading takes two steps, parsing and then neroChaptersToList, because the last
 * chapter's end is not stored and has to come from the movie's length. Writing goes straight from
 * durations to starts by a running sum.
 */
#include "mp4/chapters/nero_chapters.h"

#include "mp4/boxes/big_endian.h"
#include "mp4/chapters/chapter_text.h"

namespace zel::mp4 {

namespace {

constexpr uint64_t k100nsPerMs = 10000;
constexpr size_t kEntryFixedBytes = 9;  // u64 start, u8 title length

}  // namespace

bool parseNeroChapters(const uint8_t* body, size_t size, std::vector<NeroChapter>& chapters) {
    chapters.clear();
    if (size < 5)
        return false;
    uint64_t count = 0;
    size_t pos = 0;
    if (body[0] == 0) {
        count = body[4];
        pos = 5;
    } else if (body[0] == 1) {
        if (size < 9)
            return false;
        count = readU32(body + 5);
        pos = 9;
    } else {
        return false;
    }
    // Entries are at least 9 bytes each, so the body bounds the list.
    uint64_t fitting = (size - pos) / kEntryFixedBytes;
    // Reserves by the smaller number, so a false count cannot force a large allocation: a 27-byte
    // version 1 body has room for (27 - 9) / 9 = 2 entries at most.
    chapters.reserve(size_t(count < fitting ? count : fitting));
    // pos never passes size, so the unsigned subtraction cannot wrap: the header checks and the
    // title check below keep it so.
    for (uint64_t i = 0; i < count && size - pos >= kEntryFixedBytes; ++i) {
        uint64_t start = readU64(body + pos);
        size_t length = body[pos + 8];
        pos += kEntryFixedBytes;
        // A title that runs past the body ends the list; the entries before it are kept and the
        // parse still succeeds.
        if (length > size - pos)
            break;
        NeroChapter chapter;
        chapter.start100ns = start;
        chapter.title.assign(reinterpret_cast<const char*>(body + pos), length);
        chapters.push_back(std::move(chapter));
        pos += length;
    }
    return true;
}

ChapterList neroChaptersToList(const std::vector<NeroChapter>& chapters, uint64_t movieDurationMs) {
    ChapterList list;
    list.reserve(chapters.size());
    for (size_t i = 0; i < chapters.size(); ++i) {
        // Durations count from time 0: a first chapter that starts later is
        // taken to begin at 0, so the durations add up to the movie's end.
        uint64_t startMs = i == 0 ? 0 : chapters[i].start100ns / k100nsPerMs;
        // Starts of 0 and 50000000 in a movie of 12000 ms give durations of 5000 and 7000.
        uint64_t endMs = i + 1 < chapters.size() ? chapters[i + 1].start100ns / k100nsPerMs : movieDurationMs;
        list.push_back({chapters[i].title, endMs > startMs ? endMs - startMs : 0});
    }
    return list;
}

std::vector<uint8_t> buildNeroChapters(const ChapterList& chapters) {
    size_t count = chapters.size() < kMaxNeroChapters ? chapters.size() : kMaxNeroChapters;
    std::vector<uint8_t> body = {1, 0, 0, 0, 0};
    appendU32(body, uint32_t(count));
    uint64_t startMs = 0;
    for (size_t i = 0; i < count; ++i) {
        // Saturates instead of wrapping, so a huge start cannot turn into an early one.
        uint64_t start = startMs > UINT64_MAX / k100nsPerMs ? UINT64_MAX : startMs * k100nsPerMs;
        std::string title = cutAtUtf8Boundary(chapters[i].title, kMaxNeroTitleBytes);
        appendU64(body, start);
        // Fits in a byte because the cut title has at most 255.
        appendU8(body, uint8_t(title.size()));
        body.insert(body.end(), title.begin(), title.end());
        uint64_t duration = chapters[i].durationMs;
        startMs = startMs > UINT64_MAX - duration ? UINT64_MAX : startMs + duration;
    }
    return body;
}

}  // namespace zel::mp4
