// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/buffers/MemoryBuffer.h"
#include "support/BufferContents.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zelko {
namespace {

// Keeps the last text the buffer put on its label, so tests can check the file name and the
// trailing '*' mark.
struct FakeLabel : BufferLabel {
    void SetText(const std::string& t) override { text = t; }
    std::string text;
};
// Counts BufferChanged calls. Tests compare counts taken before and after a step, since the
// fixture's own Fill calls also notify.
struct FakeObserver : BufferObserver {
    void BufferChanged() override { ++changes; }
    int changes = 0;
};
// Counts refresh requests and keeps every counter address the buffer refused as outside its image,
// in the order they were reported.
struct FakeOwner : BufferOwner {
    void UpdateControls() override { ++updates; }
    void CounterOutsideImage(const MemoryBuffer&, int32_t address) override
    {
        outside.push_back(address);
    }
    int updates = 0;
    std::vector<int32_t> outside;
};

// Two buffers wired to one project as the main window wires them.
struct Wired : ::testing::Test {
    // Both buffers share one ProjectSettings, so a change of mark on either reaches
    // project.Modified. Only flash gets the label and the observer, so nothing done to eeprom is
    // seen by them.
    Wired()
    {
        project.FlashBuffer = &flash;
        project.EepromBuffer = &eeprom;
        flash.Watchers().SetLabel(&label);
        flash.Watchers().Watch(&observer);
    }
    // Replaces the whole image and puts every byte in the Loaded state. Because this notifies the
    // observer, tests take their baseline counts after filling.
    void Fill(MemoryBuffer& b, std::vector<uint8_t> bytes)
    {
        b.SetContents(std::move(bytes), Loaded);
    }
    ProjectSettings project;
    FakeOwner owner;
    // Members are built in declaration order, so project and owner exist before the buffers take
    // their addresses. label and observer come later but are only used in the constructor body,
    // which runs after every member is built.
    MemoryBuffer flash{false, &project, &owner}, eeprom{true, &project, &owner};
    FakeLabel label;
    FakeObserver observer;
};

TEST_F(Wired, IncrementCounterCarriesIntoLowerAddressesForAtMostFourBytes)
{
    // The byte at the address is the least significant one, and a carry moves to address-1. For
    // example, {0x12,0xFF,0xFF} stepped at 2 wraps bytes 2 and 1 to 0x00 and makes byte 0 0x13.
    // With five 0xFF bytes stepped at 4, bytes 4 to 1 wrap and the carry out of byte 1 is dropped,
    // so byte 0 stays 0xFF. At address 0 nothing lies below, so 0xFF wraps to 0x00 and the carry
    // is lost.
    struct Case {
        std::vector<uint8_t> before;
        int32_t address;
        std::vector<uint8_t> after;
        std::vector<uint8_t> changed;  // 1 where the state must be Changed
    } cases[] = {
        {{0x12, 0xFF, 0xFF}, 2, {0x13, 0x00, 0x00}, {1, 1, 1}},
        {{0x00, 0x7F, 0x00}, 1, {0x00, 0x80, 0x00}, {0, 1, 0}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 4, {0xFF, 0x00, 0x00, 0x00, 0x00}, {0, 1, 1, 1, 1}},
        {{0xFF, 0x10}, 0, {0x00, 0x10}, {1, 0}},
        {{0x01, 0x02, 0x03}, 2, {0x01, 0x02, 0x04}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        Fill(flash, c.before);
        EXPECT_TRUE(flash.IncrementCounter(c.address));
        EXPECT_EQ(ContentsOf(flash), c.after) << c.address;
        // Only bytes that the step wrote may be Changed. A byte inside the four-byte reach that
        // keeps its value stays Loaded, as the 0x7F to 0x80 case shows.
        for (size_t i = 0; i < c.changed.size(); ++i)
            EXPECT_EQ(flash.States()[i] == Changed, c.changed[i] == 1) << c.address << " byte " << i;
    }
    // After the steps, the buffer, the shared project and the label's trailing '*' all show the
    // modification, and no case counted as outside the image.
    EXPECT_TRUE(flash.Modified());
    EXPECT_TRUE(project.Modified);
    EXPECT_EQ(label.text.back(), '*');
    EXPECT_TRUE(owner.outside.empty());

    // A default-constructed buffer has no bytes, so the step reports false and the length stays 0.
    MemoryBuffer empty;
    EXPECT_FALSE(empty.IncrementCounter(0));  // nothing to step, nothing to crash on
    EXPECT_EQ(empty.Length(), 0);
}

// A counter address outside the image steps nothing (not the last byte, which
// would change the program) and the owner is told, to warn the user.
TEST_F(Wired, IncrementCounterOutsideTheImageChangesNothing)
{
    // The cases are one past the end, far past it, the largest int32_t and a negative address, and
    // each must be refused the same way.
    for (const int32_t address : {3, 99, 0x7FFFFFFF, -1}) {
        Fill(flash, {0x01, 0x02, 0x03});
        // The mark is cleared after Fill, so a later mark could only come from the refused step.
        flash.ClearModified();
        EXPECT_FALSE(flash.IncrementCounter(address)) << address;
        EXPECT_EQ(ContentsOf(flash), (std::vector<uint8_t>{0x01, 0x02, 0x03})) << address;
        EXPECT_EQ(StatesOf(flash), std::vector<uint8_t>(3, Loaded)) << address;
        EXPECT_FALSE(flash.Modified() || project.Modified) << address;
    }
    // The owner hears of each refused address exactly once, in the order the steps were made.
    EXPECT_EQ(owner.outside, (std::vector<int32_t>{3, 99, 0x7FFFFFFF, -1}));
}

TEST_F(Wired, ChecksumIsTheSumModulo65536)
{
    // A buffer with no bytes sums to 0.
    EXPECT_EQ(flash.Checksum(), 0);
    Fill(flash, {0xFF, 0x01});
    // 0xFF + 0x01 = 0x100, which is still below 65536, so there is no wrap.
    EXPECT_EQ(flash.Checksum(), 0x0100);
    Fill(flash, std::vector<uint8_t>(300, 0xFF));  // 76500 = 0x12AD4
    // Only the low 16 bits of the sum are kept: 0x12AD4 & 0xFFFF = 0x2AD4.
    EXPECT_EQ(flash.Checksum(), 0x2AD4);
}

TEST_F(Wired, LabelShowsTheMarkOnlyForAModifiedBufferWithContents)
{
    Fill(flash, {1, 2});
    flash.SetFileName("/tmp/a.hex");
    flash.MarkModified();
    EXPECT_EQ(label.text, "/tmp/a.hex*");
    // After CloseBuffer the label drops both the name and the mark while Modified stays true, so
    // the '*' is shown only while the buffer has contents.
    flash.CloseBuffer();
    EXPECT_EQ(label.text, "[Unspecified]");
    EXPECT_TRUE(flash.Modified());  // the mark itself stays
    EXPECT_TRUE(flash.Bytes().empty());
    EXPECT_TRUE(flash.States().empty());
    // An empty file name also shows as "[Unspecified]".
    flash.SetFileName({});
    EXPECT_EQ(flash.LabelText(), "[Unspecified]");
}

TEST_F(Wired, CreateBufferKeepsTheFileNameAndAwaitsTheRead)
{
    Fill(flash, {1, 2, 3, 4});
    flash.SetFileName("/tmp/a.hex");
    const int changes = observer.changes;
    // The buffer keeps its name, holds 8 bytes of 0xFF each in the Failed state, marks itself and
    // the project modified, tells the observers and asks the owner to update controls.
    flash.CreateBuffer(8);
    EXPECT_EQ(flash.Length(), 8);
    EXPECT_EQ(ContentsOf(flash), std::vector<uint8_t>(8, 0xFF));
    EXPECT_EQ(StatesOf(flash), std::vector<uint8_t>(8, Failed));
    EXPECT_EQ(label.text, "/tmp/a.hex*");
    EXPECT_TRUE(project.Modified);
    EXPECT_GT(observer.changes, changes);
    EXPECT_GE(owner.updates, 1);
}

// Every change the buffer makes itself tells its observers, so a view never
// needs pushing: each of these must, and only the watching ones are told.
TEST_F(Wired, EveryChangeTellsTheObservers)
{
    struct Case {
        const char* what;
        std::function<void(MemoryBuffer&)> change;
    };
    // The cases run on the same buffer in table order, so each one acts on what the earlier ones
    // left.
    const Case cases[] = {
        {"SetContents", [](MemoryBuffer& b) { b.SetContents({1, 2, 3}, Loaded); }},
        {"SetAllStates", [](MemoryBuffer& b) { b.SetAllStates(Verified); }},
        {"PadToWord", [](MemoryBuffer& b) { b.PadToWord(); }},
        {"IncrementCounter", [](MemoryBuffer& b) { b.IncrementCounter(1); }},
        {"SetFileName", [](MemoryBuffer& b) { b.SetFileName("/tmp/b.hex"); }},
        {"SetCaption", [](MemoryBuffer& b) { b.SetCaption("chip"); }},
        {"ClearModified", [](MemoryBuffer& b) { b.ClearModified(); }},
        {"MarkModified", [](MemoryBuffer& b) { b.MarkModified(); }},
        {"SetBusy", [](MemoryBuffer& b) { b.Blocks().SetBusy(false); }},
        {"Restore", [](MemoryBuffer& b) { b.Restore(MemoryBuffer(b)); }},
        {"CreateBuffer", [](MemoryBuffer& b) { b.CreateBuffer(16); }},
        {"CloseBuffer", [](MemoryBuffer& b) { b.CloseBuffer(); }},
        {"NotifyChanged", [](MemoryBuffer& b) { b.Watchers().NotifyChanged(); }},
    };
    FakeObserver second;
    flash.Watchers().Watch(&second);
    // Watching the same observer twice registers it once, so the rise in second's count must equal
    // the rise in the fixture observer's count.
    flash.Watchers().Watch(&second);  // once is enough
    for (const Case& c : cases) {
        // The buffer is refilled with three bytes so PadToWord has an odd length to pad. The
        // refill's own notification falls before the baseline taken next.
        if (std::string(c.what) == "PadToWord")
            flash.SetContents({1, 2, 3}, Loaded);
        const int before = observer.changes, secondBefore = second.changes;
        c.change(flash);
        EXPECT_GT(observer.changes, before) << c.what;
        EXPECT_EQ(second.changes - secondBefore, observer.changes - before) << c.what;
    }
    flash.Watchers().StopWatching(&second);
    const int stopped = second.changes;
    flash.SetContents({4}, Loaded);
    // After StopWatching, second is no longer told of changes.
    EXPECT_EQ(second.changes, stopped);

    // A copy (a gang board's own buffer) shows in no view, nor on the label.
    MemoryBuffer copy = flash;
    // The baselines are taken after the copy, so only the copy's own changes could move them.
    const int copied = observer.changes;
    const std::string shown = label.text;
    copy.SetContents({5, 6}, Loaded);
    copy.SetFileName("/tmp/copy.hex");
    EXPECT_EQ(observer.changes, copied);
    EXPECT_EQ(label.text, shown);
}

// An operation's block writes stay inside the buffer however the block lies,
// and tell no observer: the worker's caller does once the buffer is no
// longer busy.
TEST_F(Wired, BlockWritesStayInsideTheBufferAndTellNobody)
{
    // The short names keep each expected state row aligned with its bytes.
    constexpr uint8_t L = Loaded, R = ReadBack, P = Programmed;
    const std::vector<uint8_t> nines{9, 9, 9};
    // Writes are clipped to the buffer. Three bytes written at 3 into four bytes keep only the
    // first, giving {1,2,3,9}. A write at 4 changes nothing. SetStates(2,100) covers only bytes 2
    // and 3.
    struct Case {
        const char* what;
        std::function<void(MemoryBuffer&)> write;
        std::vector<uint8_t> bytes, states;
    } cases[] = {
        {"inside", [&](MemoryBuffer& b) { b.Blocks().WriteBlock(1, std::span(nines).first(2), ReadBack); },
         {1, 9, 9, 4}, {L, R, R, L}},
        {"over the end", [&](MemoryBuffer& b) { b.Blocks().WriteBlock(3, nines, ReadBack); }, {1, 2, 3, 9}, {L, L, L, R}},
        {"past the end", [&](MemoryBuffer& b) { b.Blocks().WriteBlock(4, nines, ReadBack); }, {1, 2, 3, 4}, {L, L, L, L}},
        {"states over the end", [](MemoryBuffer& b) { b.Blocks().SetStates(2, 100, Programmed); }, {1, 2, 3, 4}, {L, L, P, P}},
        {"states past the end", [](MemoryBuffer& b) { b.Blocks().SetStates(7, 1, Programmed); }, {1, 2, 3, 4}, {L, L, L, L}},
    };
    for (const Case& c : cases) {
        Fill(flash, {1, 2, 3, 4});
        const int before = observer.changes;
        c.write(flash);
        EXPECT_EQ(ContentsOf(flash), c.bytes) << c.what;
        EXPECT_EQ(StatesOf(flash), c.states) << c.what;
        // None of these writes notify, whatever they changed.
        EXPECT_EQ(observer.changes, before) << c.what;
    }
}

TEST_F(Wired, CompareBlockMarksEachByteAndReportsEveryDifference)
{
    Fill(flash, {0x10, 0x20, 0x30, 0x40, 0x50});
    std::vector<VerifyMismatch> differences;
    const std::vector<uint8_t> chip{0x21, 0x30, 0x4F, 0x55, 0x66};  // the last lies past the end
    // The block starts at 1. 0x21 against 0x20 fails, 0x30 matches byte 2 and is Verified, and
    // 0x4F and 0x55 fail against 0x40 and 0x50. 0x66 would fall at address 5, past the five bytes,
    // so it is neither marked nor reported. Byte 0 lies before the block and stays Loaded.
    flash.Blocks().CompareBlock(1, chip, [&](const VerifyMismatch& m) { differences.push_back(m); });
    EXPECT_EQ(StatesOf(flash), (std::vector<uint8_t>{Loaded, Failed, Verified, Failed, Failed}));
    ASSERT_EQ(differences.size(), 3u);
    EXPECT_EQ(differences[0].address, 1);
    EXPECT_EQ(differences[0].expected, 0x20);
    EXPECT_EQ(differences[0].actual, 0x21);
    EXPECT_EQ(differences[1].address, 3);
    EXPECT_EQ(differences[2].address, 4);
    EXPECT_EQ(differences[2].actual, 0x55);
    EXPECT_EQ(ContentsOf(flash), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40, 0x50}));  // the image stays
}

TEST_F(Wired, PadToWordAppliesToOddLengthsOnly)
{
    Fill(flash, {1, 2, 3});
    // Three bytes become four: the pad byte is 0xFF in the Loaded state. The second call sees an
    // even length and adds nothing.
    flash.PadToWord();
    EXPECT_EQ(ContentsOf(flash), (std::vector<uint8_t>{1, 2, 3, 0xFF}));
    EXPECT_EQ(flash.States().size(), 4u);
    EXPECT_EQ(flash.States()[3], Loaded);
    flash.PadToWord();
    EXPECT_EQ(flash.Length(), 4);
}

// owner.updates counts changes of project.Modified, not of each buffer's mark. Marking eeprom when
// the project is already modified adds no refresh, and so does clearing flash while eeprom is
// still modified. Clearing eeprom flips the project back and adds the second refresh.
TEST_F(Wired, TheProjectIsCleanOnlyWhenBothBuffersAre)
{
    flash.MarkModified();
    eeprom.MarkModified();
    EXPECT_TRUE(project.Modified);
    EXPECT_EQ(owner.updates, 1);  // only the project's change of mark asks for a refresh

    flash.ClearModified();
    EXPECT_TRUE(project.Modified);
    eeprom.ClearModified();
    EXPECT_FALSE(project.Modified);
    EXPECT_EQ(owner.updates, 2);
}

}  // namespace
}  // namespace zelko
