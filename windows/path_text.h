// Spelling the same path in the forms a host may hand over: UTF-16 for the
// wide API, UTF-8, and the ANSI code page.
#pragma once

#include <optional>
#include <string>

namespace zel::win {

std::wstring ansiToWide(const std::string& text);
std::string wideToUtf8(const std::wstring& text);
// Nothing when the ANSI code page cannot spell every character.
std::optional<std::string> wideToAnsi(const std::wstring& text);

}  // namespace zel::win
