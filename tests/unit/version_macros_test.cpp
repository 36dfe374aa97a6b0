// The header's version macros are written by hand; they must name the version
// the build declares, or a host that checks them is told a wrong release.
#include <gtest/gtest.h>

#include <string>

#include "ZelMp4Metadata.h"

TEST(VersionMacros, NameTheVersionTheBuildDeclares) {
    const std::string fromParts = std::to_string(ZELMP4_VERSION_MAJOR) + "." +
                                  std::to_string(ZELMP4_VERSION_MINOR) + "." +
                                  std::to_string(ZELMP4_VERSION_PATCH);
    EXPECT_EQ(fromParts, ZEL_PROJECT_VERSION);
    EXPECT_STREQ(ZELMP4_VERSION_STRING, ZEL_PROJECT_VERSION);
}
