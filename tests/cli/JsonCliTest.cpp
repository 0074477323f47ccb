// SPDX-License-Identifier: GPL-3.0-or-later
// --json: standard output holds one JSON object per command (one per board
// of a gang run) with the same keys in every language; the exit status is in
// it too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "core/commands/Commands.h"
#include "core/devices/DeviceTable.h"
#include "support/TestSupport.h"

#if ZELKO_HAVE_QT_JSON
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#endif

namespace zelko::test {
namespace {

const std::string kBlink = std::string(ZELKO_FIXTURES) + "/blink.hex";

#if ZELKO_HAVE_QT_JSON

// The objects on standard output, one a line; a line that is no JSON object
// fails the test.
std::vector<QJsonObject> Objects(const std::string& out)
{
    std::vector<QJsonObject> objects;
    for (const std::string& line : SplitLines(out)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
        EXPECT_TRUE(doc.isObject()) << line;
        objects.push_back(doc.object());
    }
    return objects;
}

// The one object of a command, with every key of the contract in it.
QJsonObject OneObject(const CliResult& r)
{
    const std::vector<QJsonObject> objects = Objects(r.out);
    EXPECT_EQ(objects.size(), 1u) << r.out << r.err;
    if (objects.size() != 1)
        return {};
    const QJsonObject o = objects[0];
    for (const char* key : {"outcome", "exitCode", "chip", "signature", "bytesWritten", "bytesVerified",
                            "mismatchCount", "mismatches", "fuses", "serial", "durationMs", "message"})
        EXPECT_TRUE(o.contains(key)) << key << " missing in " << r.out;
    EXPECT_EQ(o["exitCode"].toInt(), r.status);
    return o;
}

TEST(JsonCli, EveryCommandPrintsOneObject)
{
    TempDir dir;
    const std::string m8 = " -p m8 -P 'sim:ATmega8/8A,lfuse=0xE1,hfuse=0xD9' ";
    struct Case {
        std::string args;
        int status;
        const char* outcome;
    } const cases[] = {
        {"devices", 0, "done"},
        {"ports", 0, "done"},
        {m8 + "signature", 0, "done"},
        {m8 + "info", 0, "done"},
        {m8 + "calibration", 0, "done"},
        {m8 + "erase", 0, "done"},
        {m8 + "blank eeprom", 0, "done"},
        {m8 + "read eeprom e.bin", 0, "done"},
        {m8 + "fuses verify low=0xE1", 0, "done"},
        {"image info " + ShellQuote(kBlink), 0, "done"},
        {"--speed 12345 signature", 2, "usage"},
        {"-p m8 -P /dev/zelko-no-such-port signature", 3, "no-board"},
        {"-p m8 -P sim:ATmega328/328P signature", 4, "wrong-chip"},
        {"image info missing.hex", 6, "file"},
        {"frobnicate", 2, "usage"},
        {m8 + "read flash -", 2, "usage"},  // standard output is the object's
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args);
        const CliResult r = RunCli("--json " + k.args, dir.path());
        EXPECT_EQ(r.status, k.status) << r.err;
        const QJsonObject o = OneObject(r);
        EXPECT_EQ(o["outcome"].toString().toStdString(), k.outcome);
        EXPECT_GE(o["durationMs"].toInt(-1), 0);
        if (k.status != 0) {
            EXPECT_FALSE(o["message"].toString().isEmpty());
        }
    }
}

// The figures a script reads: the chip, its signature, the bytes written and
// verified, the first differences, the fuse bytes; the keys stay English
// whatever the language of the messages.
TEST(JsonCli, TheFiguresOfAJob)
{
    const std::string m8 = "--json -p m8 -P 'sim:ATmega8/8A,lfuse=0xE1,hfuse=0xD9' ";
    for (const char* lang : {"en", "ru"}) {
        SCOPED_TRACE(lang);
        CliResult r = RunCli(m8 + "--lang " + lang + " -U flash:w:" + ShellQuote(kBlink) + " -U lfuse:r:l.txt:h",
                             TempDir().path());
        EXPECT_EQ(r.status, 0) << r.err;
        QJsonObject o = OneObject(r);
        EXPECT_EQ(o["outcome"].toString(), "done");
        EXPECT_EQ(o["chip"].toString(), "ATmega8/8A");
        EXPECT_EQ(o["signature"].toString(), "1E 93 07");
        EXPECT_EQ(o["bytesWritten"].toInt(), 116);
        EXPECT_EQ(o["bytesVerified"].toInt(), 116);
        EXPECT_EQ(o["fuses"].toObject()["lfuse"].toInt(), 0xE1);
        EXPECT_TRUE(o["serial"].isNull());
    }

    // a verify that differs: the first differences, each with its address
    CliResult r = RunCli(m8 + "verify flash " + ShellQuote(kBlink));
    EXPECT_EQ(r.status, 5) << r.err;
    QJsonObject o = OneObject(r);
    EXPECT_EQ(o["outcome"].toString(), "verify-failed");
    EXPECT_GT(o["mismatchCount"].toInt(), 10);
    const QJsonArray first = o["mismatches"].toArray();
    ASSERT_EQ(first.size(), 10);
    EXPECT_EQ(first[0].toObject()["address"].toInt(), 0);
    EXPECT_EQ(first[0].toObject()["actual"].toInt(), 0xFF);
    EXPECT_TRUE(first[0].toObject().contains("expected"));
    EXPECT_TRUE(Has(o["message"].toString().toStdString(), "Flash")) << r.err;

    // the lock and fuse bytes of fuses read
    r = RunCli(m8 + "fuses read");
    EXPECT_EQ(r.status, 0) << r.err;
    o = OneObject(r);
    EXPECT_EQ(o["fuses"].toObject()["lfuse"].toInt(), 0xE1);
    EXPECT_EQ(o["fuses"].toObject()["hfuse"].toInt(), 0xD9);
    EXPECT_TRUE(o["fuses"].toObject().contains("lock"));
}

// A gang run: one object per board, each with its port and its own outcome.
TEST(JsonCli, OneObjectPerBoardOfAGang)
{
    TempDir dir;
    {
        RecordingUi ui;
        Commands c(ui);
        c.Bench().Project().DeviceIndex = FindByName("ATmega8/8A");
        WriteFile(dir / "app.bin", std::string("\x0C\x94\x2A\x00\x0C\x94\x00\x00", 8));
        ASSERT_TRUE(c.Files().LoadFile(c.Bench().Flash(), (dir / "app.bin").string()));
        ProjectSettings& p = c.Bench().Project();
        p.AutoErase = p.AutoFlashReload = p.AutoFlashProgram = p.AutoFlashVerify = true;
        ASSERT_TRUE(c.Project().SaveProject((dir / "job.zk2").string()));
    }
    const CliResult r = RunCli("--json --port 'sim:ATmega8/8A,id=1' --port 'sim:ATmega328/328P,id=2' autoprogram job.zk2",
                               dir.path());
    EXPECT_EQ(r.status, 4) << r.out << r.err;  // the one failure is the wrong chip
    const std::vector<QJsonObject> objects = Objects(r.out);
    ASSERT_EQ(objects.size(), 2u) << r.out;
    EXPECT_TRUE(Has(objects[0]["port"].toString().toStdString(), "id=1"));
    EXPECT_EQ(objects[0]["outcome"].toString(), "done") << r.err;
    EXPECT_EQ(objects[1]["outcome"].toString(), "wrong-chip");
    EXPECT_EQ(objects[1]["exitCode"].toInt(), 4);
}

#else

TEST(JsonCli, NeedsQtToParse)
{
    GTEST_SKIP() << "built without Qt: no JSON parser for the tests";
}

#endif

}  // namespace
}  // namespace zelko::test
