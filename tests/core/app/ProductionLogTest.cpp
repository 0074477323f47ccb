// SPDX-License-Identifier: GPL-3.0-or-later
// The production log: one CSV line per chip, the header once, whole lines even
// when several processes append at the same time.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/app/ProductionLog.h"
#include "support/TestSupport.h"

namespace zelko {
namespace {

using test::ReadFile;
using test::SplitLines;
using test::TempDir;

ProductionRecord Record(const std::string& serialNumber)
{
    ProductionRecord r;
    r.time = "2026-03-01T14:05:09+01:00";
    r.port = "/dev/ttyUSB0";
    r.boardSerial = "01 02 03 04 05";
    r.device = "ATmega328/328P";
    r.signature = "1E 95 0F";
    r.calibration = "9A";
    r.flashChecksum = "0x1234";
    r.serialNumber = serialNumber;
    r.result = "OK";
    return r;
}

TEST(ProductionLog, HeaderOnceThenOneLinePerRecord)
{
    TempDir dir;
    const std::string path = (dir / "line.csv").string();
    std::string error;
    ProductionRecord ok = Record("17");
    ok.fuseLow = "E1";
    ok.fuseHigh = "D9";
    ok.fuseExt = "FF";
    ok.lock = "FC";
    ok.operatorName = "Ivanova, A.";
    ok.lot = "L-0412";
    ok.flashSha256 = Sha256Hex(reinterpret_cast<const uint8_t*>("hello"), 5);
    ASSERT_TRUE(AppendProductionRecord(path, ok, error)) << error;
    ProductionRecord failed = Record("");
    failed.result = "FAILED";
    failed.reason = "Autoprogram: ERROR verifying Flash: \"Connection error\", port 2";
    ASSERT_TRUE(AppendProductionRecord(path, failed, error)) << error;
    EXPECT_EQ(ReadFile(path),
              "time,port,board_serial,device,signature,calibration,flash_checksum,eeprom_checksum,"
              "serial_number,result,reason,fuse_low,fuse_high,fuse_ext,lock,operator,lot,"
              "flash_sha256,eeprom_sha256\n"
              "2026-03-01T14:05:09+01:00,/dev/ttyUSB0,01 02 03 04 05,ATmega328/328P,1E 95 0F,9A,"
              "0x1234,,17,OK,,E1,D9,FF,FC,\"Ivanova, A.\",L-0412,"
              "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824,\n"
              "2026-03-01T14:05:09+01:00,/dev/ttyUSB0,01 02 03 04 05,ATmega328/328P,1E 95 0F,9A,"
              "0x1234,,,FAILED,\"Autoprogram: ERROR verifying Flash: \"\"Connection error\"\", port 2\",,,,,,,,\n");
}

TEST(ProductionLog, UnwritableFileSaysWhy)
{
    std::string error;
    EXPECT_FALSE(AppendProductionRecord("/nonexistent/dir/line.csv", Record("1"), error));
    EXPECT_EQ(error, "No such file or directory");
}

TEST(ProductionLog, TimeIsIso8601WithTheOffset)
{
    EXPECT_TRUE(std::regex_match(IsoTimeNow(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << IsoTimeNow();
}

// Several programs append to one log at once: every line arrives whole, and
// the header is written once.
TEST(ProductionLog, ConcurrentAppendsFromSeveralProcesses)
{
    TempDir dir;
    const std::string path = (dir / "line.csv").string();
    constexpr int kProcesses = 6;
    constexpr int kLines = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string error;
            for (int i = 0; i < kLines; ++i) {
                ProductionRecord r = Record(std::to_string(p * 1000 + i));
                r.reason = std::string(300, 'x');  // long lines show torn writes
                if (!AppendProductionRecord(path, r, error))
                    _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<std::string> lines = SplitLines(ReadFile(path));
    ASSERT_EQ(lines.size(), 1u + kProcesses * kLines);
    EXPECT_EQ(lines[0], ProductionLogHeader());
    std::set<std::string> numbers;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string expected = ProductionLogLine(Record("")).substr(0, 80);
        EXPECT_EQ(lines[i].substr(0, 80), expected) << lines[i];
        ASSERT_GT(lines[i].size(), 312u);
        EXPECT_EQ(lines[i].substr(lines[i].size() - 312), ",OK," + std::string(300, 'x') + ",,,,,,,,");
        const size_t end = lines[i].rfind(",OK,");
        ASSERT_NE(end, std::string::npos) << lines[i];
        const size_t start = lines[i].rfind(',', end - 1);
        numbers.insert(lines[i].substr(start + 1, end - start - 1));
    }
    EXPECT_EQ(numbers.size(), static_cast<size_t>(kProcesses * kLines));
}

}  // namespace
}  // namespace zelko
