/*
 * Turns UTF-8 into UTF-16 and puts absolute Windows paths into the extended-length form. The two
 * steps do not call each other: widePath() decodes first, then adds the prefix only to a path too
 * long for the classic limit. Neither touches the file system.
 */
#include "platform/utf16_path.h"

#include <cstdint>

namespace zel::platform {

namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

// Strict: one bad sequence fails the whole text and leaves `out` empty, since the result is built
// aside and moved over at the end.
bool utf8ToUtf16(std::string_view text, std::u16string& out) {
    out.clear();
    std::u16string decoded;
    decoded.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t code = 0;
        // The least code point that needs this length. It rejects overlong forms: C0 AF decodes to
        // 0x2F, below 0x80.
        uint32_t smallest = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
            smallest = 0x10000;
        } else {
            return false;
        }
        // `i` is below the size here, so the subtraction cannot wrap.
        if (length > text.size() - i) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if (!isContinuation(byte)) {
                return false;
            }
            code = (code << 6) | (byte & 0x3F);
        }
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        // Above the 16-bit range a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600,
        // giving D83D and DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            decoded.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            decoded.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            decoded.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    out = std::move(decoded);
    return true;
}

std::u16string extendedLengthPath(std::u16string_view absolutePath) {
    const bool deviceForm = absolutePath.size() >= 4 && absolutePath[0] == u'\\' &&
                            absolutePath[1] == u'\\' &&
                            (absolutePath[2] == u'?' || absolutePath[2] == u'.') && absolutePath[3] == u'\\';
    if (deviceForm) {
        return std::u16string(absolutePath);
    }
    // Windows does not convert forward slashes behind the `\\?\` prefix, so they are changed
    // first.
    std::u16string path(absolutePath);
    for (char16_t& c : path) {
        if (c == u'/') {
            c = u'\\';
        }
    }
    const bool drivePath = path.size() >= 3 &&
                           ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
                           path[1] == u':' && path[2] == u'\\';
    if (drivePath) {
        return u"\\\\?\\" + path;
    }
    // `\\server\share` becomes `\\?\UNC\server\share`; substr(2) drops the two leading
    // backslashes.
    const bool uncPath = path.size() >= 3 && path[0] == u'\\' && path[1] == u'\\' && path[2] != u'\\';
    if (uncPath) {
        return u"\\\\?\\UNC\\" + path.substr(2);
    }
    // Neither a drive nor a UNC path: returned as given, with its slashes unchanged.
    return std::u16string(absolutePath);
}

}  // namespace zel::platform
