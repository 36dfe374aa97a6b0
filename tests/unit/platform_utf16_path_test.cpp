#include <gtest/gtest.h>

#include <string>

#include "platform/utf16_path.h"

namespace zel::platform {
namespace {

struct Utf8Case {
    const char* utf8;
    std::u16string utf16;
};

TEST(Utf8ToUtf16, DecodesEveryEncodedLengthUpToItsBounds) {
    const Utf8Case cases[] = {
        {"", u""},
        {"source.m4a", u"source.m4a"},
        {"Zo\xC3\xAB Caf\xC3\xA9 \xE2\x99\xAB.m4a", u"Zo\u00EB Caf\u00E9 \u266B.m4a"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
        {"\xF0\x9F\x8E\xB5 song", u"\U0001F3B5 song"},
        {"\x7F", u"\u007F"},
        {"\xC2\x80", u"\u0080"},
        {"\xDF\xBF", u"\u07FF"},
        {"\xE0\xA0\x80", u"\u0800"},
        {"\xED\x9F\xBF", u"\uD7FF"},
        {"\xEE\x80\x80", u"\uE000"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const Utf8Case& c : cases) {
        std::u16string out;
        EXPECT_TRUE(utf8ToUtf16(c.utf8, out)) << c.utf8;
        EXPECT_EQ(out, c.utf16) << c.utf8;
    }
}

// Each would be misread as some other character if it were let through; the
// first two are names in Windows-1252, which must go to the ANSI functions.
TEST(Utf8ToUtf16, RefusesWhatIsNotWellFormed) {
    const char* const cases[] = {
        "\xC5ngstr\xF6m.m4a",    // Windows-1252 "Ångström.m4a"
        "caf\xE9 \xFC.m4a",      // Windows-1252 "café ü.m4a"
        "\x80",                  // a continuation byte with no lead
        "abc\xC3",               // cut short at the end
        "\xE2\x99.m4a",          // cut short before more text
        "\xC3\x28",              // a lead followed by no continuation
        "\xC0\xAF",              // overlong '/'
        "\xC1\xBF",              // overlong U+007F
        "\xE0\x80\xAF",          // overlong '/' in three bytes
        "\xF0\x80\x80\xAF",      // overlong '/' in four bytes
        "\xED\xA0\x80",          // a high surrogate
        "\xED\xBF\xBF",          // a low surrogate
        "\xF4\x90\x80\x80",      // above U+10FFFF
        "\xF8\x88\x80\x80\x80",  // a five-byte form
        "\xFF",
    };
    for (const char* text : cases) {
        std::u16string out = u"left over";
        EXPECT_FALSE(utf8ToUtf16(text, out)) << text;
        EXPECT_TRUE(out.empty()) << text;
    }
}

struct PathCase {
    std::u16string given;
    std::u16string extended;
};

TEST(ExtendedLengthPath, PrefixesAbsolutePathsAndNormalisesTheirSlashes) {
    const PathCase cases[] = {
        {u"C:\\music\\song.m4a", u"\\\\?\\C:\\music\\song.m4a"},
        {u"c:/music/sub/song.m4a", u"\\\\?\\c:\\music\\sub\\song.m4a"},
        {u"Z:\\", u"\\\\?\\Z:\\"},
        {u"\\\\server\\share\\song.m4a", u"\\\\?\\UNC\\server\\share\\song.m4a"},
        {u"//server/share/song.m4a", u"\\\\?\\UNC\\server\\share\\song.m4a"},
        // Already in a device form: kept as it is, slashes included.
        {u"\\\\?\\C:\\music\\song.m4a", u"\\\\?\\C:\\music\\song.m4a"},
        {u"\\\\?\\UNC\\server\\share\\a/b", u"\\\\?\\UNC\\server\\share\\a/b"},
        {u"\\\\.\\pipe\\name", u"\\\\.\\pipe\\name"},
        // Relative forms cannot take the prefix.
        {u"music/song.m4a", u"music/song.m4a"},
        {u"C:song.m4a", u"C:song.m4a"},
        {u"\\music\\song.m4a", u"\\music\\song.m4a"},
        {u"", u""},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(extendedLengthPath(c.given), c.extended) << std::string(c.given.begin(), c.given.end());
    }
}

}  // namespace
}  // namespace zel::platform
