// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/devices/DeviceNames.h"
#include "core/devices/DeviceTable.h"

namespace zelko {
namespace {

std::vector<std::string> Names(const std::vector<int>& indices)
{
    std::vector<std::string> names;
    for (int i : indices)
        names.push_back(DeviceAt(i).name);
    return names;
}

TEST(DeviceNames, VariantsOfATableName)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(DeviceVariants("ATmega328/328P"), (V{"ATmega328", "ATmega328P"}));
    EXPECT_EQ(DeviceVariants("ATmega16U2/16U4"), (V{"ATmega16U2", "ATmega16U4"}));
    EXPECT_EQ(DeviceVariants("AT90PWM2B/3B"), (V{"AT90PWM2B", "AT90PWM3B"}));
    EXPECT_EQ(DeviceVariants("ATA6602/6612"), (V{"ATA6602", "ATA6612"}));
    EXPECT_EQ(DeviceVariants("ATtiny25"), (V{"ATtiny25"}));
}

// Every name a variant stands for finds its own entry, so no entry hides another.
TEST(DeviceNames, EveryVariantFindsItsOwnDevice)
{
    const auto table = DeviceTable();
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(FindDevice(table[i].name).index, static_cast<int>(i)) << table[i].name;
        for (const std::string& v : DeviceVariants(table[i].name))
            EXPECT_EQ(FindDevice(v).index, static_cast<int>(i)) << v;
    }
}

TEST(DeviceNames, TypedNames)
{
    struct Case {
        const char* typed;
        const char* found;                  // nullptr: none found
        std::vector<std::string> candidates;
    };
    const Case cases[] = {
        {"ATmega328/328P", "ATmega328/328P", {}},
        {"atmega328p", "ATmega328/328P", {}},
        {"ATMEGA8", "ATmega8/8A", {}},
        {"m328p", "ATmega328/328P", {}},
        {"m328pb", "ATmega328PB", {}},
        {"t13", "ATtiny13/13A", {}},
        {"t85", "ATtiny85", {}},
        {"m2560", "ATmega2560/2561", {}},
        {"89s52", "AT89S52", {}},
        {"usb162", "AT90USB162", {}},
        {"c128", "AT90CAN128", {}},
        {"pwm3b", "AT90PWM2B/3B", {}},
        // 'x' in a table name stands for a digit.
        {"AT90USB646", "AT90USB64x", {}},
        {"ATmega1284RFR2", "ATmega128xRFR2", {}},
        // A name that holds the whole model number picks the one entry it begins.
        {"ATmega329P", "ATmega329A/329PA", {}},
        // Exact beats a longer name that begins the same way.
        {"ATmega16", "ATmega16/16A", {}},
        // Several entries fit: they are the candidates.
        {"ATmega324", nullptr, {"ATmega324A/324PA", "ATmega324PB"}},
        // A digit that a table name's 'x' stands for does not end a prefix.
        {"ATmega642", nullptr, {}},
        // Not a model number: nothing is guessed from a family name.
        {"ATmega", nullptr, {}},
        {"ATmega3", nullptr, {}},
        {"", nullptr, {}},
        // A typing mistake: the nearest names are offered, none is chosen.
        {"ATmega382P", nullptr, {"ATmega328/328P"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const DeviceNameMatch m = FindDevice(c.typed);
        if (c.found) {
            ASSERT_GE(m.index, 0) << ::testing::PrintToString(Names(m.candidates));
            EXPECT_STREQ(DeviceAt(m.index).name, c.found);
        } else {
            EXPECT_EQ(m.index, -1) << DeviceAt(m.index).name;
            // Several that fit are a choice to make; near names are only hints.
            EXPECT_EQ(m.ambiguous, c.candidates.size() > 1);
            for (const std::string& expected : c.candidates) {
                const auto names = Names(m.candidates);
                EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end())
                    << expected << " not among " << ::testing::PrintToString(names);
            }
        }
    }
}

TEST(DeviceNames, NameDistanceIgnoresCase)
{
    EXPECT_EQ(NameDistance("program", "PROGRAM"), 0);
    EXPECT_EQ(NameDistance("progam", "program"), 1);
    EXPECT_EQ(NameDistance("erase", "ersae"), 1);  // two letters swapped
    EXPECT_EQ(NameDistance("erase", "eraes"), 1);
    EXPECT_EQ(NameDistance("signature", "signatrue"), 1);
    EXPECT_EQ(NameDistance("", "read"), 4);
}

// The part ids of avrdude's configuration, and the names of their parts, are
// the devices that hold their signatures, and never a chip outside the table.
TEST(DeviceNames, AvrdudePartIdsAreTheDeviceWithTheirSignature)
{
    std::set<int> named;
    for (const PartId& p : PartIds()) {
        SCOPED_TRACE(std::string(p.id) + " " + p.part);
        const int held = FindBySignature(p.signature[0], p.signature[1], p.signature[2]);
        const bool atmel = std::string(p.part).rfind("AT", 0) == 0;
        for (const char* typed : {p.id, p.part}) {
            const DeviceNameMatch m = FindDevice(typed);
            if (held >= 0 && atmel) {
                ASSERT_GE(m.index, 0) << typed;
                EXPECT_TRUE(SignatureBelongsTo(DeviceAt(m.index), p.signature[0], p.signature[1],
                                               p.signature[2]))
                    << typed << " gave " << DeviceAt(m.index).name;
                named.insert(m.index);
            } else if (std::string(typed) != DeviceAt(std::max(held, 0)).name) {
                EXPECT_EQ(m.index, -1) << typed << " gave " << DeviceAt(m.index).name;
                EXPECT_EQ(m.unsupportedPart, &p) << typed;
                EXPECT_TRUE(m.candidates.empty()) << typed;
            }
        }
    }
    // Every device but those avrdude does not know has an id.
    std::vector<std::string> without;
    for (size_t i = 0; i < DeviceTable().size(); ++i)
        if (!named.count(static_cast<int>(i)))
            without.push_back(DeviceAt(static_cast<int>(i)).name);
    EXPECT_EQ(without, (std::vector<std::string>{"ATmega32U6", "AT89S2051", "AT89S4051", "AT89S8253",
                                                 "AT86RF401"}));

    // The ids people type, and the ones that share a signature with another
    // entry or that a loose reading of the name would put elsewhere.
    const std::pair<const char*, const char*> cases[] = {
        {"m48", "ATmega48A/48PA"},    {"m48p", "ATmega48A/48PA"},   {"m88", "ATmega88A/88PA"},
        {"m168", "ATmega168A/168PA"}, {"m328p", "ATmega328/328P"},  {"m644p", "ATmega644A/644PA"},
        {"m2560", "ATmega2560/2561"}, {"t85", "ATtiny85"},          {"t2313", "ATtiny2313/2313A"},
        {"M645", "ATmega645A/6450A"}, {"ATmega645", "ATmega645A/6450A"},
        {"m64rfr2", "ATmega64xRFR2"}, {"a6612c", "ATA6602/6612"},   {"a6613c", "ATA6603/6613"},
        {"ATmega48", "ATmega48A/48PA"}, {"89S52", "AT89S52"},       {"pwm1", "AT90PWM2B/3B"},
    };
    for (const auto& [typed, device] : cases) {
        const DeviceNameMatch m = FindDevice(typed);
        ASSERT_GE(m.index, 0) << typed;
        EXPECT_STREQ(DeviceAt(m.index).name, device) << typed;
    }
    // Parts outside the table, and another maker's copy of an AVR signature.
    for (const char* typed : {"m103", "t4", "m324p", "x128a1", "lgt88p", "LGT8F328P"}) {
        const DeviceNameMatch m = FindDevice(typed);
        EXPECT_EQ(m.index, -1) << typed;
        ASSERT_NE(m.unsupportedPart, nullptr) << typed;
    }
}

}  // namespace
}  // namespace zelko
