// The thirteen exports and the two process-wide slots. Each export catches
// everything that could escape (allocation failure included) and answers with
// its failure value instead.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ZelMp4Metadata.h"
#include "api/host_error.h"
#include "chapters/nelMp4ChapterGetter.h"
#include "editor/cover_file.h"
#include "editor/edited_file_close.h"
#include "editor/nelmp4metadata.h"
#include "platform/path_open.h"

namespace zel {

// Plain pointers in zero-initialised storage: loading the module runs no code.
nelmp4metadata_i* gMetadataEditor = nullptr;
nelMp4ChapterGetter_i* gChapterGetter = nullptr;

// Why the editor's open for modification failed, kept for its close: zero
// when it opened (or no editor exists), else the cause plus one.
int gEditorOpenFailure = 0;

namespace {

constexpr zelmp4_bool kTrue = 1;
constexpr zelmp4_bool kFalse = 0;

bool isReadable(const char* path, HostCause& cause) {
    errno = 0;
    std::FILE* file = platform::openPath(path, "rb");
    if (file == nullptr) {
        cause = causeFromErrno(errno);
        return false;
    }
    std::fclose(file);
    return true;
}

// The failure value of an export, with its cause left for the host.
template <typename Result>
Result failWith(Result result, HostCause cause) {
    reportCause(cause);
    return result;
}

}  // namespace

}  // namespace zel

using zel::failWith;
using zel::gChapterGetter;
using zel::gMetadataEditor;
using zel::HostCause;
using zel::kFalse;
using zel::kTrue;

extern "C" {

zelmp4_bool ZELMP4_CALL createMp4MetadataEditor(const char* path) {
    try {
        if (path == nullptr || path[0] == '\0') {
            return failWith(kFalse, HostCause::invalidArgument);
        }
        HostCause unreadable = HostCause::ioError;
        if (!zel::isReadable(path, unreadable)) {
            return failWith(kFalse, unreadable);
        }
        if (gMetadataEditor != nullptr) {
            return failWith(kFalse, HostCause::busy);
        }
        std::unique_ptr<zel::nelmp4metadata> editor(new zel::nelmp4metadata);
        // A file that cannot be opened for modification still leaves an
        // editor, one that queues but writes nothing; its close tells why.
        const bool opened = editor->open(path) == 0;
        zel::gEditorOpenFailure = opened ? 0 : int(zel::causeOfLastEdit()) + 1;
        gMetadataEditor = editor.release();
        return kTrue;
    } catch (...) {
        return failWith(kFalse, HostCause::noMemory);
    }
}

zelmp4_bool ZELMP4_CALL addMetadataTagtoMp4(const char* key, const char* value) {
    try {
        if (gMetadataEditor == nullptr || value == nullptr) {
            return kFalse;
        }
        // The value is queued with its NUL, so that the copy is itself a string.
        const size_t size = std::strlen(value) + 1;
        if (size > UINT32_MAX) {
            return kFalse;
        }
        gMetadataEditor->addTag(key, value, static_cast<uint32_t>(size));
        return kTrue;
    } catch (...) {
        return kFalse;
    }
}

zelmp4_bool ZELMP4_CALL addArtCoverToMp4(const char* path) {
    try {
        if (path == nullptr || path[0] == '\0' || gMetadataEditor == nullptr) {
            return kFalse;
        }
        uint32_t count = 0;
        std::unique_ptr<uint8_t, decltype(&std::free)> buffer(zel::readWholeFile(path, count), &std::free);
        if (!buffer) {
            return kFalse;
        }
        gMetadataEditor->addTag("cover", buffer.get(), count);
        return kTrue;
    } catch (...) {
        return kFalse;
    }
}

zelmp4_bool ZELMP4_CALL addchaptersToMp4(const char* title, const char* timeString) {
    try {
        if (gMetadataEditor == nullptr) {
            return kFalse;
        }
        gMetadataEditor->addChapter(title, timeString);
        return kTrue;
    } catch (...) {
        return kFalse;
    }
}

zelmp4_bool ZELMP4_CALL addchaptersToMp4Ex(const char* title, int64_t startMs) {
    try {
        if (gMetadataEditor == nullptr) {
            return kFalse;
        }
        gMetadataEditor->addChapterAt(title, startMs);
        return kTrue;
    } catch (...) {
        return kFalse;
    }
}

zelmp4_bool ZELMP4_CALL saveMp4Metadata(void) {
    try {
        if (gMetadataEditor == nullptr) {
            return kFalse;
        }
        gMetadataEditor->save();
        return kTrue;
    } catch (...) {
        return kFalse;
    }
}

zelmp4_bool ZELMP4_CALL closeMp4MetadataEditor(void) {
    if (gMetadataEditor == nullptr) {
        return failWith(kFalse, HostCause::invalidArgument);
    }
    // The destructor frees the queue and closes the file, which writes it;
    // false tells the host that what it queued did not reach the file.
    zel::recordReleaseOutcome(true);
    delete gMetadataEditor;
    gMetadataEditor = nullptr;
    const int openFailure = zel::gEditorOpenFailure;
    zel::gEditorOpenFailure = 0;
    if (zel::lastReleaseWroteQueue()) {
        return kTrue;
    }
    return failWith(kFalse, openFailure != 0 ? HostCause(openFailure - 1) : zel::causeOfLastEdit());
}

zelmp4_bool ZELMP4_CALL createMp4ChapterGetter(void) {
    try {
        if (gChapterGetter != nullptr) {
            return kFalse;
        }
        gChapterGetter = new zel::nelMp4ChapterGetter;
        return kTrue;
    } catch (...) {
        return kFalse;
    }
}

int32_t ZELMP4_CALL parseChapter(const char* path) {
    try {
        if (gChapterGetter == nullptr) {
            return failWith(-3, HostCause::invalidArgument);
        }
        const int32_t result = gChapterGetter->parse(path);
        if (result == -1) {
            return failWith(result, HostCause::invalidArgument);
        }
        if (result < 0) {
            return failWith(result, zel::causeOfLastRead());
        }
        return result;
    } catch (...) {
        return failWith(-1, HostCause::noMemory);
    }
}

int32_t ZELMP4_CALL mp4ChapterCount(void) {
    return gChapterGetter != nullptr ? gChapterGetter->count() : 0;
}

int64_t ZELMP4_CALL chapterDurationAtIndex(int32_t index) {
    return gChapterGetter != nullptr ? gChapterGetter->startAt(index) : 0;
}

const char* ZELMP4_CALL chapterTitleAtIndex(int32_t index) {
    return gChapterGetter != nullptr ? gChapterGetter->titleAt(index) : nullptr;
}

zelmp4_bool ZELMP4_CALL closeMp4ChapterGetter(void) {
    if (gChapterGetter != nullptr) {
        delete gChapterGetter;
        gChapterGetter = nullptr;
    }
    return kTrue;
}

}  // extern "C"
