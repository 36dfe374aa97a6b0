// Counts the checks of the Windows test program and reports each failure.
#pragma once

#include <cstdio>
#include <string>

namespace zel::win {

class Checks {
public:
    // Returns ok, so that a caller can stop a scenario after a failed step.
    bool expect(bool ok, const std::string& what) {
        if (ok) {
            ++passed_;
        } else {
            ++failed_;
            std::printf("FAIL: %s\n", what.c_str());
            std::fflush(stdout);
        }
        return ok;
    }

    int passed() const { return passed_; }
    int failed() const { return failed_; }

private:
    int passed_ = 0;
    int failed_ = 0;
};

}  // namespace zel::win
