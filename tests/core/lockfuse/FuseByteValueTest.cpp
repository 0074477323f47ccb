// SPDX-License-Identifier: GPL-3.0-or-later
// The byte each fuse column of the lock and fuse dialog makes.
#include <gtest/gtest.h>

#include "core/devices/DeviceTable.h"
#include "core/devices/LockFuseTable.h"
#include "core/lockfuse/FuseByteValue.h"

namespace zelko::test {
namespace {

const LockFuseTable& TableOf(const char* device)
{
    return LockFuseTableAt(DeviceAt(FindByName(device)).lockFuseTableIndex);
}

TEST(FuseByteValue, ProgrammedBitsReadZero)
{
    const LockFuseTable& t = TableOf("ATmega8/8A");
    LockFuseSettings s;
    // ATmega8 as delivered: low E1 (CKSEL1..3 and SUT0 programmed), high D9
    // (BOOTSZ0, BOOTSZ1, SPIEN).
    for (int i : {1, 2, 3, 4})
        s.fuses[static_cast<size_t>(i)] = 1;
    for (int i : {9, 10, 13})
        s.fuses[static_cast<size_t>(i)] = 1;
    EXPECT_EQ(FuseByteValue(t, FuseByte::Low, s), uint8_t{0xE1});
    EXPECT_EQ(FuseByteValue(t, FuseByte::High, s), uint8_t{0xD9});
    EXPECT_EQ(FuseByteValue(t, FuseByte::Extended, s), std::nullopt);
}

TEST(FuseByteValue, BytesADeviceDoesNotHave)
{
    LockFuseSettings all;
    all.fuses.fill(1);
    for (const char* device : {"AT86RF401", "AT89S51", "AT89S2051"}) {
        const LockFuseTable& t = TableOf(device);
        EXPECT_EQ(FuseByteValue(t, FuseByte::Low, all), std::nullopt) << device;
        EXPECT_EQ(FuseByteValue(t, FuseByte::High, all), std::nullopt) << device;
    }
    // The AT89S8253's four fuses sit in bits 0..3; the other bits read 1.
    const LockFuseTable& t = TableOf("AT89S8253");
    EXPECT_EQ(FuseByteValue(t, FuseByte::Low, all), uint8_t{0xF0});
    // Entries past the table's count do not take part.
    EXPECT_EQ(FuseByteValue(TableOf("ATtiny13/13A"), FuseByte::High, all), uint8_t{0xE0});
}

}  // namespace
}  // namespace zelko::test
