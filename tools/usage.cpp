#include <iostream>

#include "commands.h"

namespace zel::tool {
namespace {

constexpr const char kUsage[] =
    "usage:\n"
    "  zelmp4 info FILE [--json]\n"
    "      show the tracks, tags, artworks and chapters of an MP4 file\n"
    "  zelmp4 tag FILE [KEY=VALUE]... [--cover IMAGE]... [--chapter START=TITLE]...\n"
    "      write tags, cover images and a new chapter list into FILE;\n"
    "      cover=IMAGE is the same as --cover IMAGE;\n"
    "      START is h:m:s, h:m:s.mmm or h:m:s:mmm (e.g. 0:01:30.500)\n"
    "  zelmp4 keys\n"
    "      list the accepted KEYs\n"
    "  zelmp4 chapters FILE [--json]\n"
    "      list the chapters of FILE: start and title\n"
    "  zelmp4 --help\n"
    "  zelmp4 --version\n";

}  // namespace

void printUsage() {
    std::cout << kUsage;
}

int usageError(const std::string& message) {
    std::cerr << "zelmp4: " << message << "\n" << kUsage;
    return kExitUsage;
}

int failure(const std::string& message) {
    std::cerr << "zelmp4: " << message << '\n';
    return kExitFailure;
}

}  // namespace zel::tool
