// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of one front end: the workbench (buffers, project, port
// choice), the message operations, the reporter, the link to the board and one
// command object per area, built and wired together once. A front end (the
// window, zelko-cli, a test) owns one, calls the command objects and decides
// from the Result each returns; nothing here remembers how a command ended.
//
// It lives on the UI thread. An operation's worker never sees it: it gets a
// WorkerContext (operations/OperationRunner.h) from MemoryCommands.
#pragma once

#include "core/app/MessageOperations.h"
#include "core/app/UserInterface.h"
#include "core/commands/AutoProgramCommands.h"
#include "core/commands/FileCommands.h"
#include "core/commands/IdentifyCommands.h"
#include "core/commands/LockFuseCommands.h"
#include "core/commands/MemoryCommands.h"
#include "core/commands/ProjectCommands.h"
#include "core/commands/Reporter.h"
#include "core/commands/Result.h"
#include "core/commands/SettingsCommands.h"
#include "core/commands/Workbench.h"
#include "core/link/LinkSession.h"

namespace zelko {

class Commands {
public:
    explicit Commands(UserInterface& ui);
    ~Commands();
    Commands(const Commands&) = delete;
    Commands& operator=(const Commands&) = delete;

    UserInterface& Ui() { return ui_; }
    Reporter& Report() { return reporter_; }
    MessageOperations& Messages() { return messages_; }
    Workbench& Bench() { return bench_; }
    const Workbench& Bench() const { return bench_; }
    // The serial port, the session state (device, board version, signature
    // read last) and the board protocol.
    LinkSession& Session() { return session_; }

    FileCommands& Files() { return files_; }
    SettingsCommands& Settings() { return settings_; }
    ProjectCommands& Project() { return project_; }
    IdentifyCommands& Identify() { return identify_; }
    MemoryCommands& Memory() { return memory_; }
    LockFuseCommands& LockFuse() { return lockFuse_; }
    AutoProgramCommands& AutoProgram() { return autoProgram_; }

private:
    // Carries the buffers' refresh requests to the front end.
    class BufferOwnerLink : public BufferOwner {
    public:
        explicit BufferOwnerLink(Commands& commands) : commands_(commands) {}
        void UpdateControls() override;
        void CounterOutsideImage(const MemoryBuffer& buffer, int32_t address) override;

    private:
        Commands& commands_;
    };

    UserInterface& ui_;
    BufferOwnerLink bufferOwnerLink_{*this};
    Workbench bench_{&bufferOwnerLink_};
    MessageOperations messages_{ui_, bench_.Project()};
    Reporter reporter_{messages_, ui_};
    LinkSession session_;
    FileCommands files_{bench_, reporter_};
    SettingsCommands settings_{bench_, ui_};
    ProjectCommands project_{bench_, files_, settings_, reporter_};
    IdentifyCommands identify_{bench_, session_, reporter_, project_};
    MemoryCommands memory_{bench_, session_, reporter_, project_};
    LockFuseCommands lockFuse_{bench_, session_, reporter_};
    AutoProgramCommands autoProgram_{bench_, session_, reporter_, files_, project_, memory_, lockFuse_};
};

}  // namespace zelko
