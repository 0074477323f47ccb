// SPDX-License-Identifier: GPL-3.0-or-later
// A zi1sim process serving a paced board (every byte takes its time on the
// line) on a pseudo-terminal, for the life of the object; the benchmarks'
// stand-in for a real board.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

class PacedSimulator {
public:
    PacedSimulator(const std::string& bin, const char* device)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string dev = device;
        char* argv[] = {const_cast<char*>(bin.c_str()), const_cast<char*>("--device"), dev.data(),
                        const_cast<char*>("--pace"), nullptr};
        if (posix_spawn(&pid_, bin.c_str(), &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The first line it prints is the terminal to open.
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            path += c;
        close(fds[0]);
    }
    ~PacedSimulator()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    PacedSimulator(const PacedSimulator&) = delete;
    PacedSimulator& operator=(const PacedSimulator&) = delete;

    std::string path;  // empty when it did not start

private:
    pid_t pid_ = -1;
};
