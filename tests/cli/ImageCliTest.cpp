// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "core/text/Messages.h"
#include "support/TestSupport.h"

namespace {

using zelko::test::CliResult;
using zelko::test::ReadFile;
using zelko::test::RunCli;
using zelko::test::ShellQuote;
using zelko::test::TempDir;
using zelko::test::WriteFile;

// Runs the tool through the shell with its output discarded; std::system returns 0 only when the
// shell ran and srec_cat exited 0, so a missing tool yields false.
bool HaveSrecCat()
{
    return std::system("srec_cat -version >/dev/null 2>&1") == 0;
}

// Each fixture NAME has a reference NAME.srec.bin holding srec_cat's binary of it, so the
// conversion test below needs no srec_cat at run time.
const std::string kFixtures = ZELKO_FIXTURES;

// The .bin ending picks raw output; an empty stderr is required too, so even a warning during
// conversion fails the case.
TEST(ImageCli, ConvertMatchesSrecCatBinaries)
{
    TempDir dir;
    for (const char* name : {"blink.hex", "blink.eep", "big04.hex", "seg02.hex", "wide255.hex"}) {
        const std::string out = (dir / (std::string(name) + ".bin")).string();
        const CliResult r = RunCli("image convert " + ShellQuote(kFixtures + "/" + name) + " " + ShellQuote(out));
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(ReadFile(out), ReadFile(kFixtures + "/" + name + ".srec.bin")) << name;
    }
}

// What zelko writes, srec_cat reads back to the same bytes: the segment records
// below 1 MiB and the linear records above.
TEST(ImageCli, WrittenHexIsReadBySrecCat)
{
    if (!HaveSrecCat())
        GTEST_SKIP() << "srec_cat not installed";
    TempDir dir;
    // A fixed seed gives the same random images on every run, so a failing size can be reproduced.
    std::mt19937 rng(3);
    // 17 bytes fit in one record, 0x10010 crosses the first 64 KiB boundary and needs an address
    // record, and 0x120001 (1,179,649 bytes) ends past 1 MiB, where the linear records take over.
    for (size_t size : {size_t{17}, size_t{0x10010}, size_t{0x120001}}) {
        std::string image(size, '\0');
        for (char& ch : image)
            ch = static_cast<char>(rng());
        const std::string bin = (dir / "in.bin").string(), hex = (dir / "out.hex").string(),
                          back = (dir / "back.bin").string();
        WriteFile(bin, image);
        ASSERT_EQ(RunCli("image convert " + ShellQuote(bin) + " " + ShellQuote(hex)).status, 0);
        // srec_cat reads the file as Intel HEX and writes raw binary; the round trip must give
        // back every random byte unchanged.
        const std::string cmd = "srec_cat " + ShellQuote(hex) + " -intel -o " + ShellQuote(back) + " -binary";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << size;
        EXPECT_EQ(ReadFile(back), image) << size;
    }
}

TEST(ImageCli, InfoPrintsLengthAndChecksum)
{
    TempDir dir;
    CliResult r = RunCli("image info " + ShellQuote(kFixtures + "/wide255.hex"));
    EXPECT_EQ(r.status, 0);
    const std::string image = ReadFile(kFixtures + "/wide255.hex.srec.bin");
    // The 601-byte reference reports as a 602-byte Flash image, so one 0xFF pad byte is counted;
    // the checksum is the plain byte sum kept to 16 bits.
    unsigned sum = 0xFF;  // the Flash buffer's pad byte
    for (unsigned char ch : image)
        sum += ch;
    EXPECT_EQ(r.out, zelko::Text(zelko::msg::FlashLength0xBytes, 602, 602, sum & 0xFFFF) + "\n");

    r = RunCli("image info --eeprom " + ShellQuote(kFixtures + "/wide255.hex"));
    EXPECT_EQ(r.status, 0);
    // The EEPROM view of the same file has no pad: 601 bytes, and the sum without the added 0xFF.
    EXPECT_EQ(r.out, zelko::Text(zelko::msg::EepromLength0xBytes, 601, 601, (sum - 0xFF) & 0xFFFF) + "\n");

    // A broken HEX file is an error, naming the line and the reason; --raw
    // still loads it as raw bytes, and says so.
    const std::string broken = (dir / "broken.hex").string();
    WriteFile(broken, ":03000000010203F7\n");
    r = RunCli("image info " + ShellQuote(broken));
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zelko-cli: error: " + zelko::Text(zelko::msg::NotValidIntelHEXFile, broken.c_str(), 2, zelko::Translate(zelko::msg::FileEndsWithoutEnd)) + "\n");
    // With --raw the status is 0, but stderr still carries the not-HEX notice; its 18 equals the
    // file's byte count, 17 characters plus the newline.
    r = RunCli("image info --raw " + ShellQuote(broken));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find(zelko::Text(zelko::msg::NotValidIntelHEX, broken.c_str(), 18)), std::string::npos) << r.err;
}

// Files of other tools that srec_cat reads: 255-byte records with CR LF and an
// end record without a line feed convert to srec_cat's bytes; a spoiled
// checksum converts to nothing.
TEST(ImageCli, FilesOfOtherToolsAndABadChecksum)
{
    // nofinallf.hex holds the same data as blink.hex, so it is compared with blink's reference.
    TempDir dir;
    struct Case {
        const char* name;
        const char* reference;
    } cases[] = {{"wide255crlf.hex", "wide255crlf.hex.srec.bin"}, {"nofinallf.hex", "blink.hex.srec.bin"}};
    for (const Case& c : cases) {
        const std::string out = (dir / (std::string(c.name) + ".bin")).string();
        const CliResult r = RunCli("image convert " + ShellQuote(kFixtures + "/" + c.name) + " " + ShellQuote(out));
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(ReadFile(out), ReadFile(kFixtures + "/" + c.reference)) << c.name;
    }
    const std::string bad = kFixtures + "/badsum.hex";
    const std::string out = (dir / "bad.bin").string();
    const CliResult r = RunCli("--yes image convert " + ShellQuote(bad) + " " + ShellQuote(out));
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.err, "zelko-cli: error: " + zelko::Text(zelko::msg::NotValidIntelHEXFile, bad.c_str(), 3, zelko::Translate(zelko::msg::ChecksumError)) + "\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A file that cannot be read stops the command before the board is touched,
// with the file and the system's reason.
TEST(ImageCli, UnreadableFilesSayWhy)
{
    TempDir dir;
    const std::string missing = (dir / "missing.hex").string();
    const std::string folder = dir.path().string();
    struct Case {
        std::string args;
        std::string file;
        int err;
    } cases[] = {
        {"image info " + ShellQuote(missing), missing, ENOENT},
        {"image convert " + ShellQuote(folder) + " " + ShellQuote((dir / "out.bin").string()), folder, EISDIR},
        {"--port sim --device ATmega8 program flash " + ShellQuote(missing), missing, ENOENT},
        {"--port sim verify eeprom " + ShellQuote(folder), folder, EISDIR},
        {"--port sim autoprogram " + ShellQuote(missing), missing, ENOENT},
    };
    // Each case must end in status 6 with the exact strerror text, and stdout must be empty, so
    // the commands that name a sim port stop before any step on the board.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args);
        const CliResult r = RunCli(k.args);
        EXPECT_EQ(r.status, 6);
        EXPECT_EQ(r.err, "zelko-cli: error: cannot read " + k.file + ": " + std::strerror(k.err) + "\n");
        EXPECT_EQ(r.out, "");  // nothing was asked of the board
    }
}

TEST(ImageCli, QuestionsAndFailures)
{
    TempDir dir;
    const std::string in = kFixtures + "/blink.eep";
    const std::string raw = ReadFile(kFixtures + "/blink.eep.srec.bin");

    // A name of no known kind: the format question takes the safe No unless told.
    CliResult r = RunCli("image convert " + ShellQuote(in) + " " + ShellQuote((dir / "a.txt").string()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(dir / "a.txt"), raw);
    EXPECT_NE(r.err.find("zelko-cli: warning: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("answered no"), std::string::npos) << r.err;
    r = RunCli("image convert --hex " + ShellQuote(in) + " " + ShellQuote((dir / "b.txt").string()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(dir / "b.txt").substr(0, 1), ":");
    // --yes with --bin settles the format outright, so c.txt again holds the raw bytes.
    r = RunCli("--yes --bin image convert " + ShellQuote(in) + " " + ShellQuote((dir / "c.txt").string()));
    EXPECT_EQ(ReadFile(dir / "c.txt"), raw);
    // --hex and --bin hold whatever the name says.
    r = RunCli("--bin image convert " + ShellQuote(in) + " " + ShellQuote((dir / "d.hex").string()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "d.hex"), raw);
    r = RunCli("--hex image convert " + ShellQuote(in) + " " + ShellQuote((dir / "e.bin").string()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "e.bin").substr(0, 1), ":");
    // '-' is standard output, Intel HEX unless --bin, as for read: no file
    // of that name appears.
    r = RunCli("image convert " + ShellQuote(in) + " -", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 1), ":") << r.out;
    EXPECT_NE(r.out.find(":00000001FF"), std::string::npos) << r.out;
    r = RunCli("--bin image convert " + ShellQuote(in) + " -", dir.path());
    EXPECT_EQ(r.out, raw);
    EXPECT_FALSE(std::filesystem::exists(dir / "-"));

    // Status 6 is a file that cannot be read or written, and 2 is a missing argument or an unknown
    // subcommand.
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"image info " + ShellQuote((dir / "missing.hex").string()), 6},
        {"image convert " + ShellQuote((dir / "missing.hex").string()) + " " + ShellQuote((dir / "x.bin").string()), 6},
        {"image convert " + ShellQuote(in) + " " + ShellQuote((dir / "no/dir/x.bin").string()), 6},
        {"image info", 2},
        {"image frobnicate a b", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunCli(c.args).status, c.status) << c.args;
    // Neither failed conversion to x.bin may leave that file in dir, even when the input is
    // missing.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.bin"));
}

}  // namespace
