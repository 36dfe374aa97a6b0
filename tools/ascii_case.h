// Words the tool compares as the library compares keys: only the ASCII
// letters A to Z are folded.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

namespace zel::tool {

constexpr char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool equalsIgnoringAsciiCase(const std::string& text, const char* word) {
    return text.size() == std::strlen(word) && std::equal(text.begin(), text.end(), word, [](char a, char b) {
               return foldAscii(a) == foldAscii(b);
           });
}

}  // namespace zel::tool
