// SPDX-License-Identifier: GPL-3.0-or-later
// The same tests against every Transport: the POSIX serial port on a
// pseudo-terminal served by the zi1sim program, the simulator in this process,
// and the tests' scripted board. Whatever the link session relies on (open,
// close, reopen, speed switch, writes, reads with their time-out) must hold
// for each of them, so that a test passing on one of them means something for
// the others.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/link/PosixSerialTransport.h"
#include "core/link/PtyHarness.h"
#include "sim/SimTransport.h"
#include "support/FakeBoard.h"

namespace zelko::test {
namespace {

using Clock = std::chrono::steady_clock;

// A board behind one kind of Transport.
class Rig {
public:
    virtual ~Rig() = default;
    // Empty when the board is ready, else why the tests cannot run.
    virtual std::string Problem() const { return {}; }
    virtual std::unique_ptr<Transport> NewTransport() = 0;
    // The line speed the board's end sees for this transport.
    virtual int Baud(Transport& t) const = 0;
};

class PtyRig : public Rig {
public:
    std::string Problem() const override
    {
        if (!Zi1sim::Available())
            return "zi1sim was not built";
        return sim_.Ok() ? std::string() : "zi1sim did not start";
    }
    std::unique_ptr<Transport> NewTransport() override
    {
        return std::make_unique<PosixSerialTransport>(sim_.path);
    }
    int Baud(Transport&) const override { return sim_.Baud(); }

private:
    Zi1sim sim_{"ATmega8/8A", ""};
};

class SimRig : public Rig {
public:
    std::unique_ptr<Transport> NewTransport() override
    {
        return std::make_unique<sim::SimTransport>(board_);
    }
    int Baud(Transport& t) const override { return static_cast<sim::SimTransport&>(t).Baud(); }

private:
    std::shared_ptr<sim::SimBoard> board_ = std::make_shared<sim::SimBoard>(sim::SimConfig{});
};

class FakeRig : public Rig {
public:
    std::unique_ptr<Transport> NewTransport() override
    {
        return std::make_unique<FakeTransport>(board_);
    }
    int Baud(Transport&) const override { return board_->baud; }

private:
    std::shared_ptr<FakeBoard> board_ = std::make_shared<FakeBoard>();
};

struct RigKind {
    const char* name;
    std::function<std::unique_ptr<Rig>()> make;
};

void PrintTo(const RigKind& k, std::ostream* os)
{
    *os << k.name;
}

class TransportContract : public ::testing::TestWithParam<RigKind> {
protected:
    void SetUp() override
    {
        rig = GetParam().make();
        if (const std::string problem = rig->Problem(); !problem.empty())
            GTEST_SKIP() << problem;
        t = rig->NewTransport();
    }

    bool Open(int baud)
    {
        std::string error;
        const bool ok = t->Open(baud, error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    // Writes the bytes in one call, after a drain, as the serial port does.
    void Send(const std::string& bytes)
    {
        t->Drain();
        EXPECT_EQ(t->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 2800),
                  static_cast<long>(bytes.size()));
    }
    // Collects n bytes, as many reads as it takes, within timeoutMs.
    std::string Collect(size_t n, int timeoutMs = 2800)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string got;
        while (got.size() < n && Clock::now() < deadline) {
            uint8_t buf[512];
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            const long r = t->Read(buf, std::min(n - got.size(), sizeof buf), std::max(left, 1));
            if (r < 0)
                break;
            if (r == 0)  // some transports do not wait: do not spin
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            got.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(r));
        }
        return got;
    }
    // The board answers the synchronisation byte: the line works.
    void ExpectInStep()
    {
        Send("%");
        EXPECT_EQ(Collect(1), "+");
    }

    std::unique_ptr<Rig> rig;
    std::unique_ptr<Transport> t;
};

TEST_P(TransportContract, CommandsAndRepliesCrossWhole)
{
    ASSERT_TRUE(Open(19200));
    ExpectInStep();

    // A reply read a byte at a time: each read brings one byte and writes no
    // further than it was asked to.
    Send("@");
    std::string version;
    for (int i = 0; i < 3; ++i) {
        uint8_t buf[2] = {0xA5, 0xA5};
        long r = 0;
        const auto deadline = Clock::now() + std::chrono::milliseconds(2800);
        while ((r = t->Read(buf, 1, 2800)) == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(r, 1) << "byte " << i;
        EXPECT_EQ(buf[1], 0xA5);
        version.push_back(static_cast<char>(buf[0]));
    }
    EXPECT_EQ(version, "10c");

    // Several bytes in one write; a block command and a block reply.
    Send(std::string(":\0\0", 3));
    EXPECT_EQ(Collect(1), "\r");
    std::string block = "{";
    block.push_back(64);
    for (int i = 0; i < 64; ++i)
        block.push_back(static_cast<char>(i * 5));
    Send(block);
    EXPECT_EQ(Collect(1), "\r");
    Send(std::string(":\0\0", 3));
    EXPECT_EQ(Collect(1), "\r");
    Send("}\x40");
    EXPECT_EQ(Collect(64).size(), 64u);
    // ... and nothing more than was asked for is on its way.
    uint8_t extra[8];
    EXPECT_EQ(t->Read(extra, sizeof extra, 200), 0);
}

// A reply nobody read (the rest of a block for a program that is gone) is
// dropped, and the line answers the next command as before.
TEST_P(TransportContract, DiscardInputDropsWhatWasNotRead)
{
    ASSERT_TRUE(Open(19200));
    ExpectInStep();
    Send(std::string(":\0\0", 3));
    EXPECT_EQ(Collect(1), "\r");
    Send("}\x40");
    // Let the block arrive, or part of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GE(t->DiscardInput(30, 3000), 0);
    uint8_t buf[8];
    EXPECT_EQ(t->Read(buf, sizeof buf, 200), 0) << "a byte of the block is left";
    ExpectInStep();
    // A quiet line: nothing to drop, and no long wait.
    const auto start = Clock::now();
    EXPECT_EQ(t->DiscardInput(30, 3000), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
    t->Close();
    EXPECT_EQ(t->DiscardInput(30, 3000), -1);
}

TEST_P(TransportContract, SilenceIsATimeOutNotAFailure)
{
    ASSERT_TRUE(Open(19200));
    uint8_t buf[4];
    const auto start = Clock::now();
    EXPECT_EQ(t->Read(buf, sizeof buf, 300), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(300 + 2000));
    // The line still works after a time-out.
    ExpectInStep();
}

TEST_P(TransportContract, ClosedTransportNeitherReadsNorWrites)
{
    const uint8_t sync = '%';
    uint8_t buf[4];
    auto expectRefused = [&](const char* when) {
        SCOPED_TRACE(when);
        t->Drain();
        EXPECT_EQ(t->Write(&sync, 1, 100), -1);
        EXPECT_EQ(t->Read(buf, sizeof buf, 100), -1);
    };
    expectRefused("never opened");
    t->Close();

    ASSERT_TRUE(Open(19200));
    t->Close();
    t->Close();
    expectRefused("closed twice");

    // Closed is not broken: it opens again.
    ASSERT_TRUE(Open(19200));
    ExpectInStep();
}

TEST_P(TransportContract, OpeningAgainDropsRepliesNotYetRead)
{
    ASSERT_TRUE(Open(19200));
    // The first byte of the three-byte version is in: the other two are
    // waiting on this side when the port is opened again.
    Send("@");
    ASSERT_EQ(Collect(1), "1");
    ASSERT_TRUE(Open(19200));  // open while open: closes first
    uint8_t buf[8];
    EXPECT_EQ(t->Read(buf, sizeof buf, 300), 0) << "stale reply bytes survived the open";
    ExpectInStep();
}

TEST_P(TransportContract, SpeedSwitchReopensAtTheBoardsNewSpeed)
{
    // As a session does: the mode packet names the speed index, the board
    // acknowledges at the old speed and changes; the port closes and opens at
    // the new one. Then back to 19200.
    const struct {
        uint8_t index;
        int baud;
    } steps[] = {{1, 115200}, {4, 921600}, {0, 19200}};
    ASSERT_TRUE(Open(19200));
    EXPECT_EQ(rig->Baud(*t), 19200);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.baud);
        Send(std::string{'#', static_cast<char>(s.index), '\x82', '\0'});
        EXPECT_EQ(Collect(1), "\r");
        t->Close();
        ASSERT_TRUE(Open(s.baud));
        EXPECT_EQ(rig->Baud(*t), s.baud);
        ExpectInStep();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryTransport, TransportContract,
    ::testing::Values(
        RigKind{"PosixSerialOnZi1simPty", [] { return std::unique_ptr<Rig>(new PtyRig); }},
        RigKind{"SimTransport", [] { return std::unique_ptr<Rig>(new SimRig); }},
        RigKind{"FakeTransport", [] { return std::unique_ptr<Rig>(new FakeRig); }}),
    [](const ::testing::TestParamInfo<RigKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelko::test
