// SPDX-License-Identifier: GPL-3.0-or-later
// Whole sessions between the program's serial port and the zi1sim program
// across a real pseudo-terminal, in real time.
#include "core/link/LinkFixture.h"
#include "core/link/PtyHarness.h"
#include "core/text/MessageIds.h"

namespace zelko::test {
namespace {

// Members are built in the order they are declared: the zi1sim process first, then the UI, then
// the commands that take a reference to that UI. They are destroyed in reverse, so the commands go
// before the simulator process does.
struct SimSession {
    SimSession(const char* device, const std::string& options, const char* selected = nullptr)
        : sim(device, options)
    {
        // Clearing the sleeper lets the protocol's pauses take real time, which the gap checks in
        // these tests measure.
        SetSleeper(nullptr);
        sim.Connect(c);
        // The project's selected device can differ from the simulated chip; by default it is the
        // same name.
        c.Bench().Project().DeviceIndex = FindByName(selected ? selected : device);
    }
    std::vector<std::string> Boxes() const { return ui.Texts(UiEvent::Box); }

    Zi1sim sim;
    RecordingUi ui;
    Commands c{ui};
};

class PtySession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty ZELKO_SIM_BIN means there is no program to start, so every test in this suite
        // is skipped.
        if (!Zi1sim::Available())
            GTEST_SKIP() << "zi1sim is not built";
    }
};

// Seconds from the first host byte `a` (at or after `from`) to the next host byte `b`.
double Gap(const std::vector<Zi1sim::Byte>& trace, uint8_t a, uint8_t b)
{
    // ta stays negative until a host byte equal to `a` is seen; from then on, the first host byte
    // equal to `b` gives the gap. Bytes from the board are ignored.
    double ta = -1;
    for (const Zi1sim::Byte& e : trace) {
        if (!e.fromHost)
            continue;
        if (ta < 0 && e.value == a)
            ta = e.seconds;
        else if (ta >= 0 && e.value == b)
            return e.seconds - ta;
    }
    // -1 when `a` never comes, or no `b` follows it. Every bound checked below is positive, so a
    // missing byte fails the check.
    return -1;
}

TEST_F(PtySession, AvrSessionAtHighSpeedKeepsItsPauses)
{
    SimSession s("ATmega8/8A", "");
    ASSERT_TRUE(s.sim.Ok());
    s.c.Bench().Project().ResetStrobeLength = 50;
    ASSERT_TRUE(s.c.Messages().Tell(s.c.Session().EnterProgrammingMode(1, 2, s.c.Bench().Session()))) << s.ui.LastStatus();
    // Entering with 2 as the second argument must leave the program's end of the terminal set to
    // 230400 bit/s.
    EXPECT_EQ(s.sim.Baud(), 230400);  // really re-opened at the new speed
    EXPECT_EQ(s.ui.LastStatus(), Translate(msg::ConnectionAccepted));
    ASSERT_TRUE(s.c.Session().LeaveProgrammingMode());
    // The trace and dump are read only after Stop, when they are complete.
    s.sim.Stop();

    // The whole host stream must match byte for byte, so any command that is added, dropped or
    // reordered fails here.
    EXPECT_EQ(s.sim.HostBytes(),
              "25 40 26 02 3A 00 00 23 02 82 00 51 4C 55 4C 34 AC 53 00 00 2D 23 00 82 00 ");
    // The gaps are stamped by zi1sim as it reads, so a busy machine can shift
    // one stamp late and shorten a gap a little; a pause left out shortens it
    // to nothing.
    const double jitter = 0.020;
    const auto trace = s.sim.Trace();
    // The bound is 0.050 + 0.050 + 0.045 + 0.045 = 0.190 s, less 0.020 s of jitter, so at least
    // 0.170 s must pass between host bytes 23 and 51.
    EXPECT_GE(Gap(trace, 0x23, 0x51), 0.050 + 0.050 + 0.045 + 0.045 - jitter);
    // 'L' and 'U' are host bytes 4C and 55; each step of the 4C 55 4C exchange must last at least
    // 0.030 s.
    EXPECT_GE(Gap(trace, 'L', 'U'), 0.050 - jitter);
    EXPECT_GE(Gap(trace, 'U', 'L'), 0.050 - jitter);
    // From 'Q' (51) to '4' (34), at least 0.110 − 0.020 = 0.090 s.
    EXPECT_GE(Gap(trace, 'Q', '4'), 0.110 - jitter);
    EXPECT_NE(s.sim.Dump().find("line 19200 bit/s"), std::string::npos) << s.sim.Dump();
}

TEST_F(PtySession, SynchronisationVariants)
{
    {
        SimSession s("ATmega8/8A", "star=1");
        EXPECT_TRUE(s.c.Messages().Tell(s.c.Session().EnterProgrammingMode(1, 0, s.c.Bench().Session())));
        EXPECT_TRUE(s.c.Session().LeaveProgrammingMode());
    }
    {
        SimSession s("ATmega8/8A", "garbage=00");
        EXPECT_TRUE(s.c.Messages().Tell(s.c.Session().EnterProgrammingMode(1, 0, s.c.Bench().Session()))) << s.ui.LastStatus();
        EXPECT_TRUE(s.c.Session().LeaveProgrammingMode());
        s.sim.Stop();
        // Under this option the host must send its first byte a second time before going on,
        // unlike the plain "25 40" start.
        EXPECT_EQ(s.sim.HostBytes().rfind("25 25 40 ", 0), 0u) << s.sim.HostBytes();
    }
    {
        SimSession s("ATmega8/8A", "firmware=0");
        EXPECT_FALSE(s.c.Messages().Tell(s.c.Session().EnterProgrammingMode(1, 0, s.c.Bench().Session())));
        EXPECT_EQ(s.Boxes(), (std::vector<std::string>{Translate(msg::ProgrammerNoFirmwareShould)}));
        s.c.Session().Port().Close();
        s.sim.Stop();
        // With no firmware answering, the host tries once more and then sends nothing further, and
        // a single box explains the failure.
        EXPECT_EQ(s.sim.HostBytes(), "25 25 ");  // asked once more, then nothing
    }
}

TEST_F(PtySession, FirmwareVersions)
{
    // Each firmware version the simulator reports is paired with the only box text expected for
    // it.
    const std::pair<const char*, std::string> cases[] = {
        {"10b", "Version conflict.\nFW version: 1.0b\nRequired version 1.0c.\n"
                "Update version and try again."},
        {"ld2", Translate(msg::VersionConflictUpdateFirmware)},
        {"err", Translate(msg::InternalErrorWhileSynchronizing)},
    };
    for (const auto& [version, box] : cases) {
        SCOPED_TRACE(version);
        SimSession s("ATmega8/8A", std::string("version=") + version);
        EXPECT_FALSE(s.c.Messages().Tell(s.c.Session().EnterProgrammingMode(1, 0, s.c.Bench().Session())));
        EXPECT_EQ(s.Boxes(), (std::vector<std::string>{box}));
        // Only "ld2" marks a bootloader, and only "10b" marks a version conflict; neither flag is
        // set for "err".
        EXPECT_EQ(s.c.Session().State().bootloaderDetected, std::string(version) == "ld2");
        EXPECT_EQ(s.c.Session().State().versionConflict, std::string(version) == "10b");
        // Every failed version check leaves the port closed.
        EXPECT_FALSE(s.c.Session().Port().IsOpen());
        s.sim.Stop();
        // All three cases send the same first three bytes before they diverge.
        EXPECT_EQ(s.sim.HostBytes().substr(0, 9), "25 40 2D ");
    }
}

// With SPIPeriod 4 and entry argument 0, this chip's session must produce exactly this host
// stream, which differs from the ATmega8 streams above.
TEST_F(PtySession, At89s8253GetsItsSpiCodeAndPreparation)
{
    SimSession s("AT89S8253", "");
    s.c.Bench().Project().SPIPeriod = 4;
    ASSERT_TRUE(s.c.Messages().Tell(s.c.Session().EnterProgrammingMode(1, 0, s.c.Bench().Session())));
    EXPECT_TRUE(s.c.Session().LeaveProgrammingMode());
    s.sim.Stop();
    EXPECT_EQ(s.sim.HostBytes(),
              "25 40 26 0C 3A 00 00 23 00 86 00 2B 34 AC 53 00 00 2D 23 00 86 00 ");
}

TEST_F(PtySession, ReadSignatureCases)
{
    {
        // The project has ATtiny13/13A selected, but the board is an ATmega8/8A. Reading the
        // signature reports the board's chip and switches the selected device to it.
        SimSession s("ATmega8/8A", "", "ATtiny13/13A");
        s.c.Identify().ReadSignature();
        EXPECT_EQ(s.ui.LastStatus(), "Signature: 1E 93 07 - ATmega8/8A");
        EXPECT_EQ(s.c.Bench().DeviceIndex(), FindByName("ATmega8/8A"));
    }
    const std::pair<const char*, std::string> cases[] = {
        {"signature=1F0000", "Signature: 1F 00 00 - " + std::string(Translate(msg::UnknownATMELDevice))},
        {"signature=FFFFFF", "Signature: FF FF FF - " + std::string(Translate(msg::UnknownDeviceStatus))},
        {"locked=1", Translate(msg::DeviceLockedStatus)},
    };
    // An unknown or unreadable signature, or a locked device, only changes the status line; the
    // selection stays at ATmega8/8A.
    for (const auto& [options, status] : cases) {
        SCOPED_TRACE(options);
        SimSession s("ATmega8/8A", options);
        s.c.Identify().ReadSignature();
        EXPECT_EQ(s.ui.LastStatus(), status);
        EXPECT_EQ(s.c.Bench().DeviceIndex(), FindByName("ATmega8/8A"));
    }
}

TEST_F(PtySession, CalibrationAndBoardInfo)
{
    {
        SimSession s("ATtiny13/13A", "cal=5A4F");
        s.c.Identify().ReadCalibration();
        // Two calibration bytes give a plural heading and one line per byte; the one-byte case
        // below uses the singular heading.
        EXPECT_EQ(s.Boxes(), (std::vector<std::string>{
                                 "Calibration bytes:\n\n    1 MHz: 0x5A\n    2 MHz: 0x4F"}));
        EXPECT_EQ(s.ui.LastStatus(), "Calibration bytes: 5A 4F");
    }
    {
        SimSession s("ATmega48A/48PA", "cal=A3");
        s.c.Identify().ReadCalibration();
        EXPECT_EQ(s.Boxes(), (std::vector<std::string>{"Calibration byte:\n\n    1 MHz: 0xA3"}));
    }
    {
        SimSession s("ATmega8/8A", "namelen=255,serial=0102030405");
        std::string name;
        std::array<uint8_t, 5> serial{};
        // ReadBoardInfo fills the name and serial through the pointers; the name here must come
        // back at its full 255 characters.
        ASSERT_TRUE(s.c.Messages().Tell(s.c.Session().ReadBoardInfo(s.c.Bench().Port().port, &name, &serial, false)));
        EXPECT_EQ(name.size(), 255u);
        EXPECT_EQ(serial, (std::array<uint8_t, 5>{1, 2, 3, 4, 5}));
    }
    {
        SimSession s("ATmega8/8A", "truncate=N:1");
        s.c.Identify().ProgrammerInfo();
        // With this option, ProgrammerInfo shows only the serial-number read error.
        EXPECT_EQ(s.Boxes(), (std::vector<std::string>{Translate(msg::ErrorReadingSerialNumber)}));
    }
}

}  // namespace
}  // namespace zelko::test
