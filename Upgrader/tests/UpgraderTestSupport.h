// What the upgrader's tests share: running a program and where the
// upgrader is.
#pragma once

#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace upgradertest {

// Runs the program args[0] with args and waits; its exit code, or -1 when
// it could not start or did not exit.
inline int run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string upgraderProgram() { return std::string(CORVANE_BIN_DIR) + "/upgrade/CorvaneUpgrader"; }

}  // namespace upgradertest
