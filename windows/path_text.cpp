/*
 * Converts paths between wide text, UTF-8 and the ANSI code page. A first system call measures the
 * result and a second fills a buffer of that size. Input ends at its first null character.
 */
#include "path_text.h"

#include <windows.h>

namespace zel::win {

std::wstring ansiToWide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        return L"";
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
    // Passing -1 makes the length include the terminator, which is dropped here: "ab" gives 3 and
    // keeps 2.
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

std::string wideToUtf8(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return "";
    }
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &utf8[0], length, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(length - 1));
    return utf8;
}

std::optional<std::string> wideToAnsi(const std::wstring& text) {
    BOOL lossy = FALSE;
    const int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0, nullptr, &lossy);
    // Without WC_NO_BEST_FIT_CHARS a similar letter could replace a character and leave lossy
    // unset, naming another file.
    if (length <= 0 || lossy) {
        return std::nullopt;
    }
    std::string ansi(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, &ansi[0], length, nullptr, nullptr);
    ansi.resize(static_cast<size_t>(length - 1));
    return ansi;
}

}  // namespace zel::win
