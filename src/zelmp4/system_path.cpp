// The form in which the library hands a path to the system, for a host
// that must reach the very file the library opens.
#include <cstring>
#include <new>
#include <string>

#include "platform/path_open.h"
#include "zelmp4/out_buffer.h"
#include "zelmp4/zelmp4.h"

extern "C" {

ZELMP4_API int ZELMP4_CCONV zelmp4_system_path(const char* path, int new_file, void** system_path,
                                               size_t* size) {
    if (system_path != nullptr)
        *system_path = nullptr;
    if (size != nullptr)
        *size = 0;
    if (path == nullptr || system_path == nullptr || size == nullptr)
        return ZELMP4_MISUSE;
    try {
#if defined(_WIN32)
        const std::wstring wide = zel::platform::widePath(
            path, new_file ? zel::platform::PathRole::newFile : zel::platform::PathRole::existingFile);
        if (wide.empty())
            return ZELMP4_INVALID;
        // The UTF-16 units and their NUL.
        *size = wide.size() * sizeof(wchar_t);
        *system_path = zel::api::copyOut(wide.c_str(), *size + sizeof(wchar_t));
#else
        (void)new_file;
        *size = std::strlen(path);
        *system_path = zel::api::copyOut(path, *size);
#endif
        return ZELMP4_OK;
    } catch (const std::bad_alloc&) {
        return ZELMP4_NO_MEMORY;
    }
}

}  // extern "C"
