// The built module as a host loads it: dlopen with RTLD_NOW | RTLD_LOCAL and
// the thirteen functions looked up by name.
#pragma once

#include <dlfcn.h>

#include <string>
#include <type_traits>

#include "ZelMp4Metadata.h"

namespace zel::test {

struct ModuleApi {
    decltype(&::createMp4MetadataEditor) createMp4MetadataEditor = nullptr;
    decltype(&::addMetadataTagtoMp4) addMetadataTagtoMp4 = nullptr;
    decltype(&::addArtCoverToMp4) addArtCoverToMp4 = nullptr;
    decltype(&::addchaptersToMp4) addchaptersToMp4 = nullptr;
    decltype(&::addchaptersToMp4Ex) addchaptersToMp4Ex = nullptr;
    decltype(&::saveMp4Metadata) saveMp4Metadata = nullptr;
    decltype(&::closeMp4MetadataEditor) closeMp4MetadataEditor = nullptr;
    decltype(&::createMp4ChapterGetter) createMp4ChapterGetter = nullptr;
    decltype(&::parseChapter) parseChapter = nullptr;
    decltype(&::mp4ChapterCount) mp4ChapterCount = nullptr;
    decltype(&::chapterDurationAtIndex) chapterDurationAtIndex = nullptr;
    decltype(&::chapterTitleAtIndex) chapterTitleAtIndex = nullptr;
    decltype(&::closeMp4ChapterGetter) closeMp4ChapterGetter = nullptr;
};

// Loads the module at path and resolves every name. On failure answers null
// and says in `error` what was missing; the module stays loaded on success.
inline void* loadModule(const char* path, ModuleApi& api, std::string& error) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        error = dlerror();
        return nullptr;
    }
    bool complete = true;
    auto resolve = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(module, name));
        if (slot == nullptr) {
            error += std::string(error.empty() ? "" : ", ") + name;
            complete = false;
        }
    };
    resolve(api.createMp4MetadataEditor, "createMp4MetadataEditor");
    resolve(api.addMetadataTagtoMp4, "addMetadataTagtoMp4");
    resolve(api.addArtCoverToMp4, "addArtCoverToMp4");
    resolve(api.addchaptersToMp4, "addchaptersToMp4");
    resolve(api.addchaptersToMp4Ex, "addchaptersToMp4Ex");
    resolve(api.saveMp4Metadata, "saveMp4Metadata");
    resolve(api.closeMp4MetadataEditor, "closeMp4MetadataEditor");
    resolve(api.createMp4ChapterGetter, "createMp4ChapterGetter");
    resolve(api.parseChapter, "parseChapter");
    resolve(api.mp4ChapterCount, "mp4ChapterCount");
    resolve(api.chapterDurationAtIndex, "chapterDurationAtIndex");
    resolve(api.chapterTitleAtIndex, "chapterTitleAtIndex");
    resolve(api.closeMp4ChapterGetter, "closeMp4ChapterGetter");
    if (!complete) {
        error = "missing exports: " + error;
        dlclose(module);
        return nullptr;
    }
    return module;
}

}  // namespace zel::test
