// The tool's commands. Each takes the arguments after its name and returns
// the process exit status.
#pragma once

#include <string>
#include <vector>

namespace zel::tool {

using Arguments = std::vector<std::string>;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // a file could not be read or written
constexpr int kExitUsage = 2;    // the command line is wrong

int runInfo(const Arguments& arguments);
int runTag(const Arguments& arguments);
int runKeys(const Arguments& arguments);
int runChapters(const Arguments& arguments);
int runCovers(const Arguments& arguments);

// Prints the usage text to stdout, for --help.
void printUsage();

// Reports a wrong command line on stderr as one line pointing to --help, and returns
// kExitUsage.
int usageError(const std::string& message);

// While one lives, usage errors name the place they come from first:
// "zelmp4: album.csv, line 3: MESSAGE; see zelmp4 --help".
class UsageErrorPlace {
public:
    explicit UsageErrorPlace(const std::string& place);
    ~UsageErrorPlace();
    UsageErrorPlace(const UsageErrorPlace&) = delete;
    UsageErrorPlace& operator=(const UsageErrorPlace&) = delete;

private:
    std::string outer_;
};

// Reports a failure on stderr and returns kExitFailure.
int failure(const std::string& message);

}  // namespace zel::tool
