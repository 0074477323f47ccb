// SPDX-License-Identifier: GPL-3.0-or-later
// The avr-rig program in tests: a firmware on a simulated ATmega328P with a
// simulated target chip, served on a pseudo-terminal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

extern char** environ;

namespace zelko::test {

inline bool RigBuilt() { return !std::string(ZELKO_RIG_BIN).empty(); }

// The rig running `firmware` with `args`; its standard error goes to a file
// (the summary line at exit). Killed when destroyed.
class RigProcess {
public:
    RigProcess(const std::string& firmware, std::vector<std::string> args)
    {
        errPath_ = (dir_ / "rig.err").string();
        args.insert(args.begin(), {ZELKO_RIG_BIN, "--firmware", firmware});
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, ZELKO_RIG_BIN, &actions, nullptr, argv.data(), environ) == 0)
            pid_ = pid;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char c = 0;
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0)
                continue;
            if (read(out[0], &c, 1) != 1 || c == '\n')
                break;
            path_ += c;
        }
        close(out[0]);
    }
    ~RigProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    RigProcess(const RigProcess&) = delete;
    RigProcess& operator=(const RigProcess&) = delete;

    const std::string& Path() const { return path_; }
    // SIGTERM and wait: its exit status, or -1.
    int Stop()
    {
        if (pid_ <= 0)
            return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Errors() const { return ReadFile(errPath_); }

private:
    TempDir dir_;
    std::string errPath_;
    int pid_ = -1;
    std::string path_;
};

}  // namespace zelko::test
