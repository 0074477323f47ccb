// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM and SIGINT as the Cancel button of the whole program: a transfer
// stops after the block in progress, the chip leaves programming mode, the
// port is closed and the program says what the chip holds before it ends. A
// second signal ends the program at once.
//
// The handler only records the signal and writes one byte to a pipe, so a
// front end may wait for it (poll, QSocketNotifier) or simply ask
// StopRequested() between two steps.
#pragma once

namespace zelko {

// Installs the handlers for SIGINT and SIGTERM. Calls after the first do
// nothing. Interrupted system calls are not restarted, so a wait for input
// (a question on a terminal) ends too.
void InstallStopSignals();

// Whether a stop signal has arrived since the handlers were installed (or
// since ForgetStopRequest).
bool StopRequested();

// The signal that arrived first (SIGINT or SIGTERM), or 0.
int StopSignalNumber();

// "SIGINT" or "SIGTERM" for the signal that arrived, empty when none.
const char* StopSignalName();

// The read end of the pipe the handler writes to: readable once a signal has
// arrived. -1 before InstallStopSignals.
int StopSignalFd();

// Forgets a signal that arrived and empties the pipe: the next one is a
// first one again. For tests, and for a program that has finished stopping.
void ForgetStopRequest();

}  // namespace zelko
