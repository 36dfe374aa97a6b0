#pragma once

// Runs a piece of a test in a child process, so that what it sets up for
// itself (a resource limit, another user's identity) stays there.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace zel::test {

// The child's exit code (what body returned, 0 to 255), or -1 when it did
// not exit normally.
inline int exitCodeInChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zel::test
