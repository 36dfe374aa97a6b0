// Cutting chapter titles to a byte limit without splitting a character.
#include <gtest/gtest.h>

#include "mp4/chapters/chapter_text.h"

namespace zel::mp4 {
namespace {

TEST(ChapterTitleCut, dropsOnlyTheCharacterThatStraddlesTheLimit) {
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    } cases[] = {
        {"abcdef", 4, "abcd"},
        {"abc", 3, "abc"},
        {"ab\xC3\xA9", 3, "ab"},          // 2-byte é cut after its lead byte
        {"ab\xC3\xA9", 4, "ab\xC3\xA9"},  // fits exactly
        {"a\xE2\x82\xAC"
         "b",
         3, "a"},  // 3-byte €, one continuation kept
        {"a\xE2\x82\xAC"
         "b",
         4, "a\xE2\x82\xAC"},                                         // cut right after it
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, "\xF0\x9F\x98\x80"},  // 4-byte, three bytes in
        {"\xF0\x9F\x98\x80", 1, ""},
        {"ab\x80\x80\x80\x80\x80", 4, "ab\x80\x80"},  // stray continuation bytes: plain cut
        {"\xE9\xE9\xE9", 2, "\xE9\xE9"},              // Latin-1: plain cut
    };
    for (const Case& c : cases) EXPECT_EQ(cutAtUtf8Boundary(c.text, c.limit), c.expected) << c.text;
}

}  // namespace
}  // namespace zel::mp4
