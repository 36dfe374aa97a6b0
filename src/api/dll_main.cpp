// The Windows module's entry routine. Loading and unloading run none of the
// library's code: every notification (process and thread attach and detach)
// simply reports success.
#ifdef _WIN32

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/) {
    return TRUE;
}

#endif  // _WIN32
