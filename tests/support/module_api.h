// The built module as a host loads it: dlopen with RTLD_NOW | RTLD_LOCAL and
// the thirteen functions looked up by name.
#pragma once

#include <dlfcn.h>

#include <string>
#include <type_traits>

#include "support/export_list.h"

namespace zel::test {

using ModuleApi = ExportSlots;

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
#define ZELMP4_RESOLVE(name, bytes) resolve(api.name, #name);
    ZELMP4_FOR_EACH_EXPORT(ZELMP4_RESOLVE)
#undef ZELMP4_RESOLVE
    if (!complete) {
        error = "missing exports: " + error;
        dlclose(module);
        return nullptr;
    }
    return module;
}

}  // namespace zel::test
