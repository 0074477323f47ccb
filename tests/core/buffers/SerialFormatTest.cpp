// SPDX-License-Identifier: GPL-3.0-or-later
// Serial numbers written as binary, decimal text, BCD or hex text: the field,
// its stepping, the numbers taken across runs, and the project key.
#include "core/buffers/SerialFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/storage/IniFile.h"
#include "core/buffers/CounterState.h"
#include "core/buffers/MemoryBuffer.h"
#include "core/buffers/ProjectFile.h"
#include "support/TestSupport.h"
#include "support/BufferContents.h"

namespace zelko::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(SerialFormat, FieldsReadWriteAndText)
{
    struct Case {
        SerialFormat format;
        uint64_t value;
        Bytes field;
        std::string text;
    };
    const Case cases[] = {
        {SerialFormat::Binary, 0x0102030B, {0x01, 0x02, 0x03, 0x0B}, "16909067"},
        {SerialFormat::DecimalAscii, 1234, Text("00001234"), "00001234"},
        {SerialFormat::Bcd, 1234, {0x00, 0x00, 0x12, 0x34}, "00001234"},
        {SerialFormat::HexAscii, 0xBEEF, Text("0000BEEF"), "0000BEEF"},
        {SerialFormat::DecimalAscii, 7, Text("07"), "07"},  // a short field at the image's start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Bytes written(c.field.size(), 0xEE);
        ASSERT_TRUE(WriteSerialField(c.value, c.format, written.data(), written.size()));
        EXPECT_EQ(written, c.field);
        uint64_t read = 0;
        ASSERT_TRUE(ReadSerialField(c.field.data(), c.field.size(), c.format, read));
        EXPECT_EQ(read, c.value);
        EXPECT_EQ(SerialFieldText(c.field.data(), c.field.size(), c.format), c.text);
    }
    // what is not a number of the form, and what does not fit
    uint64_t v = 0;
    const Bytes erased(4, 0xFF);
    EXPECT_FALSE(ReadSerialField(erased.data(), 4, SerialFormat::DecimalAscii, v));
    EXPECT_FALSE(ReadSerialField(erased.data(), 4, SerialFormat::Bcd, v));
    EXPECT_FALSE(ReadSerialField(Text("12G4").data(), 4, SerialFormat::HexAscii, v));
    EXPECT_EQ(SerialFieldText(erased.data(), 4, SerialFormat::Bcd), "FFFFFFFF");
    Bytes two(2);
    EXPECT_FALSE(WriteSerialField(100, SerialFormat::DecimalAscii, two.data(), 2));
    EXPECT_FALSE(WriteSerialField(10000, SerialFormat::Bcd, two.data(), 2));
    EXPECT_EQ(SerialFieldWidth(SerialFormat::DecimalAscii, 20), 8u);
    EXPECT_EQ(SerialFieldWidth(SerialFormat::Bcd, 20), 4u);
    EXPECT_EQ(SerialFieldWidth(SerialFormat::HexAscii, 2), 3u);
    EXPECT_EQ(SerialFormatFromKey(9), SerialFormat::Binary);
}

TEST(SerialFormat, SteppingCarriesInTheFieldsForm)
{
    struct Case {
        SerialFormat format;
        Bytes before, after;
        bool stepped;
    };
    const Case cases[] = {
        {SerialFormat::DecimalAscii, Text("xx00000199"), Text("xx00000200"), true},
        {SerialFormat::Bcd, {0xAA, 0x00, 0x00, 0x01, 0x99}, {0xAA, 0x00, 0x00, 0x02, 0x00}, true},
        {SerialFormat::HexAscii, Text("x000000FF"), Text("x00000100"), true},
        // at its largest, or not a number: left as it is
        {SerialFormat::DecimalAscii, Text("99999999"), Text("99999999"), false},
        {SerialFormat::Bcd, {0x00, 0x00, 0x0A, 0x00}, {0x00, 0x00, 0x0A, 0x00}, false},
    };
    for (const Case& c : cases) {
        MemoryBuffer b;
        b.SetContents(c.before, Loaded);
        EXPECT_EQ(b.IncrementCounter(static_cast<int32_t>(c.before.size()) - 1, c.format), c.stepped);
        EXPECT_EQ(ContentsOf(b), c.after);
    }
}

TEST(SerialFormat, NumbersTakenAcrossRunsKeepTheForm)
{
    TempDir dir;
    const std::string project = (dir / "job.zelko").string();
    std::vector<std::string> taken;
    for (int run = 0; run < 3; ++run) {
        MemoryBuffer b;
        b.SetContents(Text("SN:00000098;"), Loaded);  // the image never changes
        const TakenNumber t = TakeSerialNumber(project, "EEPROM", b, 10, 1000, SerialFormat::DecimalAscii);
        ASSERT_TRUE(t.ok) << t.error;
        taken.push_back(t.number);
        EXPECT_EQ(std::string(b.Bytes().begin() + 3, b.Bytes().begin() + 11), t.number);
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"00000098", "00000099", "00000100"}));
    IniFile state;
    ASSERT_TRUE(state.Load(CounterStatePath(project)));
    // the record holds the next field as the image would (ASCII "00000101")
    EXPECT_EQ(state.ReadString("EEPROM", "0x000A", ""), "3030303030313031");

    // an image whose field is no decimal number gives no number
    MemoryBuffer erased;
    erased.SetContents(Bytes(16, 0xFF), Loaded);
    const TakenNumber bad =
        TakeSerialNumber((dir / "other.zelko").string(), "EEPROM", erased, 7, 1000, SerialFormat::Bcd);
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.error.find("holds FFFFFFFF, which is no number"), std::string::npos) << bad.error;
}

TEST(SerialFormat, ProjectKeyKeepsOldProjectsBinary)
{
    IniFile old;
    ProjectSettings p;
    ReadProjectKeys(old, p);
    EXPECT_EQ(p.SerialNumberFormat, 0);

    for (int format : {0, 2}) {
        IniFile ini;
        ProjectSettings q;
        q.SerialNumberFormat = format;
        ASSERT_TRUE(WriteProjectKeys(ini, q, "", ""));
        EXPECT_EQ(ini.Find("AutoProgram", "SerialFormat").has_value(), format != 0);
        ProjectSettings back;
        ReadProjectKeys(ini, back);
        EXPECT_EQ(back.SerialNumberFormat, format);
    }
}

}  // namespace
}  // namespace zelko::test
