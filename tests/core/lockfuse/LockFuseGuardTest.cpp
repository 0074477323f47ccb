// SPDX-License-Identifier: GPL-3.0-or-later
// The lock/fuse guard: which changes need consent, which are only said, and
// which pass, for chips of several families starting from their bytes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"
#include "core/devices/LockFuseTable.h"
#include "core/lockfuse/LockFuseGuard.h"

namespace zelko::test {
namespace {

const DeviceRecord& Device(const char* name)
{
    const int index = FindByName(name);
    EXPECT_GE(index, 0) << name;
    return DeviceAt(index);
}

// The states a chip with these bytes holds.
LockFuseSettings FromBytes(const DeviceRecord& d, int low, int high, int ext, int lockMode = 0)
{
    const LockFuseTable& t = LockFuseTableAt(d.lockFuseTableIndex);
    LockFuseSettings s;
    s.readable = true;
    s.lockMode = lockMode;
    if (low >= 0)
        DecodeFuseByte(t, FuseByte::Low, static_cast<uint8_t>(low), s);
    if (high >= 0 && t.high.present)
        DecodeFuseByte(t, FuseByte::High, static_cast<uint8_t>(high), s);
    if (ext >= 0 && t.extended.present)
        DecodeFuseByte(t, FuseByte::Extended, static_cast<uint8_t>(ext), s);
    return s;
}

// NAME=1|0 for one bit, low=0xHH for the low byte, lock=N for the lock mode.
LockFuseSettings Changed(const DeviceRecord& d, LockFuseSettings s, const std::vector<std::string>& changes)
{
    const LockFuseTable& t = LockFuseTableAt(d.lockFuseTableIndex);
    for (const std::string& c : changes) {
        const std::string name = c.substr(0, c.find('='));
        const std::string value = c.substr(c.find('=') + 1);
        if (name == "lock") {
            s.lockMode = std::stoi(value);
        } else if (name == "low") {
            const int old = s.lockMode;
            LockFuseSettings low = s;
            DecodeFuseByte(t, FuseByte::Low, static_cast<uint8_t>(std::stoi(value, nullptr, 16)), low);
            // Only the low byte's bits: the decoder clears the others.
            for (int i = 0; i < t.fuseCount; ++i)
                if (t.lowReadBits[static_cast<size_t>(i)] >= 0)
                    s.fuses[static_cast<size_t>(i)] = low.fuses[static_cast<size_t>(i)];
            s.lockMode = old;
        } else {
            bool found = false;
            for (int i = 0; i < t.fuseCount; ++i)
                if (t.fuseNames[static_cast<size_t>(i)] && name == t.fuseNames[static_cast<size_t>(i)]) {
                    s.fuses[static_cast<size_t>(i)] = static_cast<uint8_t>(std::stoi(value));
                    found = true;
                }
            EXPECT_TRUE(found) << d.name << " has no " << name;
        }
    }
    return s;
}

std::string Bits(const std::vector<GuardFinding>& findings, GuardFinding::Kind kind)
{
    std::string bits;
    for (const GuardFinding& f : findings)
        if (f.kind == kind)
            bits += (bits.empty() ? "" : " ") + f.bit;
    return bits;
}

struct Case {
    const char* device;
    int low, high, ext, lockMode;      // the chip now
    std::vector<std::string> changes;  // what is to be written
    const char* refused;               // the bits that need consent, in order
    const char* warned;
};

TEST(LockFuseGuard, JudgesOnlyWhatChangesAndAlwaysTheLockOuts)
{
    LanguageRussian = false;
    const Case cases[] = {
        // ATmega8 as it leaves the factory: internal 1 MHz.
        {"ATmega8/8A", 0xE1, 0xD9, -1, 0, {"EESAVE=1"}, "", ""},
        {"ATmega8/8A", 0xE1, 0xD9, -1, 0, {"SPIEN=0"}, "SPIEN", ""},
        {"ATmega8/8A", 0xE1, 0xD9, -1, 0, {"RSTDISBL=1"}, "RSTDISBL", ""},
        {"ATmega8/8A", 0xE1, 0xD9, -1, 0, {"low=FF"}, "CKSEL", ""},        // to a crystal
        {"ATmega8/8A", 0xE1, 0xD9, -1, 0, {"low=E0"}, "CKSEL", ""},        // to an external clock
        {"ATmega8/8A", 0xE1, 0xD9, -1, 0, {"low=E3"}, "", ""},             // internal 4 MHz
        {"ATmega8/8A", 0xFF, 0xC9, -1, 0, {"low=FE"}, "", ""},             // crystal to crystal
        {"ATmega8/8A", 0xFF, 0xC9, -1, 0, {"low=F0"}, "CKSEL", ""},        // crystal to external clock
        {"ATmega8/8A", 0xE1, 0xD9, -1, 0, {"lock=1"}, "", ""},
        {"ATmega8/8A", 0xE1, 0xD9, -1, 0, {"lock=2", "EESAVE=1"}, "", "lock"},
        {"ATmega8/8A", 0xE1, 0xD9, -1, 2, {"lock=2", "EESAVE=1"}, "", ""},  // locked already
        // A chip already holding a lock-out setting: writing it again is no change.
        {"ATmega8/8A", 0xE1, 0x59, -1, 0, {"EESAVE=1"}, "", ""},
        // ATmega328P: its table recommends nothing for SPIEN or DWEN.
        {"ATmega328/328P", 0x62, 0xD9, 0xFF, 0, {"SPIEN=0"}, "SPIEN", ""},
        {"ATmega328/328P", 0x62, 0xD9, 0xFF, 0, {"DWEN=1"}, "DWEN", ""},
        {"ATmega328/328P", 0x62, 0xD9, 0xFF, 0, {"DWEN=1", "SPIEN=0", "RSTDISBL=1"},
         "SPIEN DWEN RSTDISBL", ""},
        {"ATmega328/328P", 0xFF, 0xDA, 0xFD, 0, {"EESAVE=1"}, "", ""},     // CKSEL not touched
        {"ATmega328/328P", 0x62, 0xD9, 0xFF, 0, {"CKSEL0=0"}, "CKSEL0", ""},  // the table's word
        {"ATmega328/328P", 0x62, 0xD9, 0xFF, 0, {"low=60"}, "CKSEL", ""},
        // An ATtiny with DWEN and RSTDISBL in its high byte.
        {"ATtiny85", 0x62, 0xDF, 0xFF, 0, {"DWEN=1"}, "DWEN", ""},
        {"ATtiny85", 0x62, 0xDF, 0xFF, 0, {"RSTDISBL=1"}, "RSTDISBL", ""},
        {"ATtiny85", 0x62, 0xDF, 0xFF, 0, {"BODLEVEL0=1", "CKDIV8=0"}, "", ""},
        {"ATtiny85", 0x62, 0xDF, 0xFF, 0, {"low=E0"}, "CKSEL", ""},
        // Two CKSEL bits: 00 is the external clock.
        {"ATtiny13/13A", 0x6A, 0xFF, -1, 0, {"CKSEL0=1", "CKSEL1=1"}, "CKSEL", ""},
        {"ATtiny13/13A", 0x6A, 0xFF, -1, 0, {"CKSEL0=0"}, "", ""},  // 128 kHz inside
        // AT89S: locking only warns, from the mode that stops verifying.
        {"AT89S51", -1, -1, -1, 0, {"lock=1"}, "", ""},
        {"AT89S51", -1, -1, -1, 0, {"lock=2"}, "", "lock"},
        {"AT89S51", -1, -1, -1, 2, {"lock=3"}, "", "lock"},
        {"AT89S8253", 0x0E, -1, -1, 0, {"SerialPrgEn=0"}, "SerialPrgEn", ""},
        {"AT89S8253", 0x0E, -1, -1, 0, {"x2 Clock En=1"}, "", ""},
    };
    for (const Case& c : cases) {
        const DeviceRecord& d = Device(c.device);
        const LockFuseSettings now = FromBytes(d, c.low, c.high, c.ext, c.lockMode);
        const LockFuseSettings planned = Changed(d, now, c.changes);
        std::string what = std::string(c.device) + ":";
        for (const std::string& ch : c.changes)
            what += " " + ch;
        SCOPED_TRACE(what);
        const std::vector<GuardFinding> f = JudgeLockFuseChange(d, now, planned);
        EXPECT_EQ(Bits(f, GuardFinding::Kind::Refuse), c.refused);
        EXPECT_EQ(Bits(f, GuardFinding::Kind::Warn), c.warned);
        EXPECT_EQ(NeedsConsent(f), *c.refused != '\0');
        // Each finding names its bit in its text.
        for (const GuardFinding& g : f)
            EXPECT_NE(g.text.find(g.bit == "lock" ? "lock mode" : g.bit), std::string::npos) << g.text;
    }
}

TEST(LockFuseGuard, TextsSayWhatTheChangeDoes)
{
    LanguageRussian = false;
    const DeviceRecord& m8 = Device("ATmega8/8A");
    const LockFuseSettings now = FromBytes(m8, 0xE1, 0xD9, -1);
    auto texts = [&](const std::vector<std::string>& changes) {
        return FindingsOneLine(JudgeLockFuseChange(m8, now, Changed(m8, now, changes)),
                               GuardFinding::Kind::Refuse);
    };
    EXPECT_EQ(texts({"low=E0"}),
              "CKSEL 0000 selects an external clock on XTAL1: without one the chip stops answering");
    EXPECT_EQ(texts({"low=EF"}),
              "CKSEL 1111, CKOPT 1 selects a crystal or ceramic resonator, 3–8 MHz: without one the "
              "chip stops answering");
    EXPECT_EQ(texts({"SPIEN=0", "RSTDISBL=1"}),
              "SPIEN unprogrammed switches serial programming off: no serial programmer reaches the chip "
              "again; RSTDISBL programmed turns the reset pin into an I/O pin: no serial programmer "
              "reaches the chip again");
    const std::vector<GuardFinding> lock = JudgeLockFuseChange(m8, now, Changed(m8, now, {"lock=2"}));
    EXPECT_EQ(FindingsOneLine(lock, GuardFinding::Kind::Warn),
              "lock mode 2 (LB1+LB2: R&W protect) stops reading and verifying the chip; only a chip "
              "erase opens it again");
    EXPECT_EQ(GuardQuestion(lock), "");  // nothing to consent to

    // The window's question: consent first, then what is only said.
    const std::string q =
        GuardQuestion(JudgeLockFuseChange(m8, now, Changed(m8, now, {"lock=2", "SPIEN=0"})));
    EXPECT_EQ(q, std::string(Translate(msg::QuestionHeading)) + "\n  -  SPIEN unprogrammed switches serial programming off: "
                 "no serial programmer reaches the chip again\n  -  lock mode 2 (LB1+LB2: R&W protect) "
                 "stops reading and verifying the chip; only a chip erase opens it again" +
                 Translate(msg::QuestionEnd));

    LanguageRussian = true;
    EXPECT_EQ(texts({"low=E0"}),
              "CKSEL 0000 выбирает внешний тактовый сигнал на выводе XTAL1: без него микросхема перестанет "
              "отвечать");
    LanguageRussian = false;
}

TEST(LockFuseGuard, UnknownChipJudgesEverySetting)
{
    LanguageRussian = false;
    // Settings kept for chips nobody has read: the ATmega8 default with only
    // SPIEN programmed selects a crystal.
    const DeviceRecord& m8 = Device("ATmega8/8A");
    LockFuseSettings planned;
    ApplyRecommendedPresets(LockFuseTableAt(m8.lockFuseTableIndex), planned);
    EXPECT_EQ(Bits(JudgeLockFuseSettings(m8, planned), GuardFinding::Kind::Refuse), "CKSEL");
    planned = FromBytes(m8, 0xE4, 0xD9, -1);  // internal 8 MHz
    EXPECT_TRUE(JudgeLockFuseSettings(m8, planned).empty());
    planned.lockMode = 2;
    EXPECT_EQ(Bits(JudgeLockFuseSettings(m8, planned), GuardFinding::Kind::Warn), "lock");

    // The recommendations hold whatever the chip: RSTDISBL on an unread chip.
    planned = Changed(m8, FromBytes(m8, 0xE4, 0xD9, -1), {"RSTDISBL=1"});
    EXPECT_EQ(Bits(JudgeLockFuseSettings(m8, planned), GuardFinding::Kind::Refuse), "RSTDISBL");

    // A device without lock and fuse bits has nothing to judge.
    EXPECT_TRUE(JudgeLockFuseSettings(Device("AT86RF401"), LockFuseSettings{}).empty());
}

}  // namespace
}  // namespace zelko::test
