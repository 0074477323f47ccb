// SPDX-License-Identifier: GPL-3.0-or-later
// The values the Project Settings dialog offers and accepts.
#include <gtest/gtest.h>

#include "core/buffers/ProjectSettingsRules.h"

namespace zelko::test {
namespace {

TEST(ProjectSettingsRules, StrobeLengthRoundsUpToTheTable)
{
    const std::pair<int, int> cases[] = {{-5, 0}, {0, 0}, {20, 0}, {21, 1}, {400, 4},
                                         {500, 4}, {1001, 6}, {2000, 6}, {5000, 6}};
    for (const auto& [ms, position] : cases)
        EXPECT_EQ(ResetStrobePosition(ms), position) << ms;
    EXPECT_EQ(ResetStrobeAt(-1), 20);
    EXPECT_EQ(ResetStrobeAt(4), 500);
    EXPECT_EQ(ResetStrobeAt(7), 2000);
}

TEST(ProjectSettingsRules, CounterAddressesAreHexadecimal)
{
    EXPECT_EQ(ParseCounterAddress("1a2b"), 6699);
    EXPECT_EQ(CounterAddressText(6699), "1A2B");
    EXPECT_EQ(CounterAddressText(0), "0");
    EXPECT_EQ(ParseCounterAddress("FFz"), 0xFF);  // the leading digits count
    EXPECT_EQ(ParseCounterAddress("FFFFFFFF"), -1);
    EXPECT_EQ(CounterAddressText(-1), "FFFFFFFF");
    EXPECT_EQ(ParseCounterAddress(""), std::nullopt);
    EXPECT_EQ(ParseCounterAddress("x12"), std::nullopt);
    EXPECT_EQ(ParseCounterAddress(" 12"), std::nullopt);
}

TEST(ProjectSettingsRules, FieldIntegers)
{
    EXPECT_EQ(ParseFieldInteger("36"), 36);
    EXPECT_EQ(ParseFieldInteger("  -7 "), -7);
    EXPECT_EQ(ParseFieldInteger("+3"), 3);
    EXPECT_EQ(ParseFieldInteger("-2147483648"), INT32_MIN);
    EXPECT_EQ(ParseFieldInteger("2147483647"), INT32_MAX);
    for (const char* bad : {"", " ", "-", "12ms", "1 2", "0x10", "2147483648", "-2147483649",
                            "99999999999999999999"})
        EXPECT_EQ(ParseFieldInteger(bad), std::nullopt) << bad;
    EXPECT_FALSE(kFlashByteDelayRange.Contains(37));
    EXPECT_TRUE(kFlashPageDelayRange.Contains(3));
    EXPECT_TRUE(kEepromPageDelayRange.Contains(INT32_MIN));
}

}  // namespace
}  // namespace zelko::test
