// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdlib>

#include "core/storage/SettingsStore.h"
#include "core/link/LinkFixture.h"
#include "core/link/PortMap.h"
#include "sim/SimTransport.h"
#include "core/text/MessageIds.h"

namespace zelko::test {
namespace {

// Each test starts with the built-in simulator registered, its boards reset and a sleeper that
// returns at once, so no pause takes real time; TearDown restores the default sleeper and writes
// empty values over the COM5 and COM6 settings the tests set, so one test's mapping cannot reach
// the next.
class PortMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::RegisterBuiltInSimulator();
        sim::ResetSimBoards();
        SetSleeper([](int) {});
    }
    void TearDown() override
    {
        SetSleeper(nullptr);
        SettingsStore().WriteString("Ports", "COM5", "");
        SettingsStore().WriteString("Ports", "COM6", "");
    }
};

// A port's device is looked up in three places in turn: an override held by this one map, then the
// "Ports"/"COMn" setting, then the list of serial devices found on the machine.
TEST_F(PortMapTest, OverrideThenSettingsThenDefaultList)
{
    SettingsStore().WriteString("Ports", "COM5", "/dev/ttyUSB3");
    PortMap map;
    EXPECT_EQ(map.Device(5), "/dev/ttyUSB3");
    map.Override(5, "sim:ATtiny13/13A");
    EXPECT_EQ(map.Device(5), "sim:ATtiny13/13A");
    // Another front end's map (another gang board, a test) does not see it.
    EXPECT_EQ(PortMap().Device(5), "/dev/ttyUSB3");
    // The override lives only in the map: the stored setting for COM5 is unchanged.
    EXPECT_EQ(SettingsPortDevice(5), "/dev/ttyUSB3");
    // Overriding with an empty name drops the override, so the lookup falls back to the setting
    // again.
    map.Override(5, "");
    EXPECT_EQ(map.Device(5), "/dev/ttyUSB3");

    // With no setting or override, port n is the n-th found device, counting from 1; only ports 1
    // to 4 are checked because COM5 has a setting here.
    const std::vector<std::string> present = DefaultSerialDevices();
    for (size_t i = 0; i < present.size() && i < 4; ++i)
        EXPECT_EQ(map.Device(static_cast<int>(i) + 1), present[i]);
    EXPECT_EQ(map.Device(static_cast<int>(present.size()) + 1), "");
    // Port 0 maps to no device at all.
    EXPECT_EQ(map.Device(0), "");
}

TEST_F(PortMapTest, DefaultListIsOrderedByKindThenNumber)
{
    const std::vector<std::string> present = DefaultSerialDevices();
    // The rank is (kind, number) for names of the three known kinds with an all-digit tail, and
    // (-1, 0) otherwise. Pairs compare kind first, then number, so /dev/ttyUSB7 ranks (0,7) before
    // /dev/ttyACM0 at (1,0), and /dev/ttyS2 at (2,2) comes before /dev/ttyS10 at (2,10), by number
    // and not by text.
    auto rank = [](const std::string& p) {
        const char* kinds[] = {"/dev/ttyUSB", "/dev/ttyACM", "/dev/ttyS"};
        for (int k = 0; k < 3; ++k) {
            const std::string prefix = kinds[k];
            // rfind(prefix, 0) == 0 is a prefix test; the size check rejects a bare prefix, and
            // the digit check means stol converts the whole tail.
            if (p.rfind(prefix, 0) == 0 && p.size() > prefix.size() &&
                std::all_of(p.begin() + static_cast<long>(prefix.size()), p.end(), ::isdigit))
                return std::make_pair(k, std::stol(p.substr(prefix.size())));
        }
        return std::make_pair(-1, 0L);
    };
    for (size_t i = 0; i < present.size(); ++i) {
        // Every listed device must be one of the three kinds.
        EXPECT_GE(rank(present[i]).first, 0) << present[i];
        if (i > 0) {
            // A strict less-than also rules out the same device being listed twice.
            EXPECT_LT(rank(present[i - 1]), rank(present[i]));
        }
    }
}

TEST_F(PortMapTest, CommandsReachTheSimulatorThroughTheSettings)
{
    RecordingUi ui;
    Commands c(ui);
    // The plain setting "sim" on COM6, with port 6 selected, is enough for the command to reach
    // the simulated board; success shows as a status line and no message box.
    SettingsStore().WriteString("Ports", "COM6", "sim");
    c.Bench().Port().port = 6;
    c.Bench().Project().DeviceIndex = FindByName("ATtiny13/13A");
    c.Identify().ReadSignature();
    EXPECT_EQ(ui.LastStatus(), "Signature: 1E 90 07 - ATtiny13/13A");
    EXPECT_TRUE(ui.Texts(UiEvent::Box).empty());
}

TEST_F(PortMapTest, UnmappedPortAndBadSimulatorNameSayWhy)
{
    RecordingUi ui;
    Commands c(ui);
    // Port 200 has neither an override nor a setting, so opening it fails. The box gives the
    // general cannot-open text, and the status names the port and formats the no-device text with
    // 200 in both places.
    EXPECT_FALSE(c.Messages().Tell(c.Session().EnterProgrammingMode(200, 0, c.Bench().Session())));
    EXPECT_EQ(ui.Texts(UiEvent::Box), (std::vector<std::string>{Translate(msg::ConnectionErrorCannotOpen)}));
    EXPECT_EQ(ui.LastStatus(), "Cannot open COM200: " + Text(msg::NoDeviceSetFor, 200, 200));

    // Read Calibration Bytes does not check for a configured port: port 0
    // opens nothing.
    ui.Clear();
    c.Bench().Port().port = 0;
    c.Identify().ReadCalibration();
    EXPECT_EQ(ui.Texts(UiEvent::Box), (std::vector<std::string>{Translate(msg::ConnectionErrorCannotOpen)}));
    EXPECT_EQ(ui.Texts(UiEvent::Status).front(), Translate(msg::ConnectionError));
    // The wait cursor must be back to depth 0 after the failed read, with every push matched by a
    // pop on this error path.
    EXPECT_EQ(ui.waitCursorDepth, 0);

    ui.Clear();
    // An override naming a simulator chip that does not exist fails at open, and the status begins
    // with the device string itself instead of a COM name.
    c.Bench().Ports().Override(7, "sim:NoSuchChip");
    EXPECT_FALSE(c.Messages().Tell(c.Session().EnterProgrammingMode(7, 0, c.Bench().Session())));
    EXPECT_EQ(ui.LastStatus().rfind("Cannot open sim:NoSuchChip: ", 0), 0u) << ui.LastStatus();
}

}  // namespace
}  // namespace zelko::test
