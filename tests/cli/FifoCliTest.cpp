// SPDX-License-Identifier: GPL-3.0-or-later
// A named pipe (FIFO) where a file is expected: zelko-cli neither waits for a
// writer nor for a reader, and says what the name is.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "cli/CliTestSupport.h"
#include "core/text/Messages.h"
#include "support/TestSupport.h"

namespace zelko::test {
namespace {

TEST(FifoCli, AFifoIsRefusedAsAnInputAndAsAnOutput)
{
    TempDir dir;
    const std::string fifo = (dir / "x.hex").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string job = (dir / "job.zk2").string();
    WriteFile(job, "[Files]\nFlash=x.hex\n[AutoProgram]\nAutoFlashReload=1\nAutoFlashProgram=1\n"
                   "[Device]\nDeviceNo=17\n");
    const std::string notAFile = Text(msg::CannotReadInput, fifo.c_str(), Translate(msg::IsFifo));
    struct Case {
        std::string args;
        std::string error;
    } cases[] = {
        {"image info " + ShellQuote(fifo), notAFile},
        {"image convert " + ShellQuote(fifo) + " -", notAFile},
        {"--port sim -p m8 program flash " + ShellQuote(fifo), notAFile},
        {"--port sim -p m8 verify flash " + ShellQuote(fifo), notAFile},
        {"--port sim autoprogram " + ShellQuote(fifo), notAFile},
        // The project names it: the run loads nothing from it and fails.
        {"--port sim autoprogram " + ShellQuote(job), Text(msg::CannotReadBecause, fifo.c_str(), Translate(msg::IsFifo))},
        // Nobody reads it: the read's result cannot go there.
        {"--port sim -p m8 read flash " + ShellQuote(fifo), Text(msg::CannotWriteFile, fifo.c_str(), Translate(msg::FifoWithoutReader))},
    };
    for (const Case& k : cases) {
        const CliResult r = RunCli(k.args);
        SCOPED_TRACE(k.args + "\n" + r.out + r.err);
        EXPECT_EQ(r.status, 6);
        EXPECT_TRUE(Has(r.err, "zelko-cli: error: " + k.error));
        EXPECT_FALSE(Has(r.out, "program: Done"));
    }
}

}  // namespace
}  // namespace zelko::test
