// The pure text work behind opening a path through the Windows wide API,
// kept free of any system call so that it builds and is tested everywhere.
#pragma once

#include <string>
#include <string_view>

namespace zel::platform {

// Decodes strict UTF-8 into UTF-16. False, with out left empty, for anything
// that is not well-formed UTF-8: a stray or missing continuation byte, an
// overlong form, a surrogate code point or one above U+10FFFF. Bytes in an
// 8-bit code page such as Windows-1252 almost never pass, which is what lets
// a caller tell the two apart.
bool utf8ToUtf16(std::string_view text, std::u16string& out);

// The extended-length form ("\\?\C:\dir\file", "\\?\UNC\server\share\file")
// of an absolute path, with every '/' turned into '\', since that form
// passes the path to the file system without normalising it. A path already
// in a device form ("\\?\", "\\.\") is kept; a relative one cannot take the
// form and is returned unchanged.
std::u16string extendedLengthPath(std::u16string_view absolutePath);

}  // namespace zel::platform
