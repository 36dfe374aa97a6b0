// The Nero chapter form: one `chpl` box in moov/udta.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mp4/chapters/chapter_list.h"
#include "mp4/mp4_file.h"

namespace zel::mp4 {

class NeroChapterForm {
public:
    explicit NeroChapterForm(Mp4File& file) : file_(file) {}

    // The chapters of moov/udta/chpl, the last lasting until the movie ends;
    // false when there is none, or none that reads.
    bool read(ChapterList& chapters) const;

    // moov/udta holds one `chpl`, before any version-less `meta`, with the
    // starts and titles a new list would hold.
    bool holds(const ChapterList& chapters) const;

    // Removes every `chpl` of moov/udta; a later write() puts the new one
    // where the first stood.
    void remove();

    void write(const ChapterList& chapters);

private:
    Mp4File& file_;
    size_t position_ = SIZE_MAX;
};

}  // namespace zel::mp4
