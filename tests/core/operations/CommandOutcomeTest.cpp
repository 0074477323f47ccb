// SPDX-License-Identifier: GPL-3.0-or-later
// Every command handler leaves how it ended in LastOutcome, so that front ends
// never read a verdict out of a message text. One row per command and ending,
// against the simulated board.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/app/Controller.h"
#include "core/lockfuse/LockFuse.h"
#include "core/operations/SimBench.h"

namespace zelko {
namespace {

using test::SimBench;

std::vector<uint8_t> Image(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + seed);
    return v;
}

void ProgramImage(Controller& c, uint8_t seed)
{
    c.flashBuffer.SetContents(Image(200, seed), Loaded);
    c.OnProgramFlash();
    ASSERT_EQ(c.LastOutcome, CommandOutcome::Done);
}

struct Case {
    const char* name;
    const char* simOptions;
    std::function<void(Controller&, test::RecordingUi&)> command;
    CommandOutcome expected;
};

TEST(CommandOutcomeTest, EachHandlerLeavesHowItEnded)
{
    using O = CommandOutcome;
    const std::vector<Case> cases = {
        {"erase", "", [](Controller& c, auto&) { c.OnChipErase(); }, O::Done},
        {"erase, chip stays locked", "stuck=1", [](Controller& c, auto&) { c.OnChipErase(); },
         O::Locked},
        {"erase, no port", "",
         [](Controller& c, auto&) {
             c.comPort = 0;
             c.OnChipErase();
         },
         O::Failed},
        {"blank check, erased chip", "", [](Controller& c, auto&) { c.OnBlankCheck(); }, O::Done},
        {"blank check, chip holds data", "",
         [](Controller& c, auto&) {
             ProgramImage(c, 1);
             c.OnBlankCheck();
         },
         O::NotBlank},
        {"program Flash", "", [](Controller& c, auto&) { ProgramImage(c, 1); }, O::Done},
        {"program Flash, nothing loaded", "", [](Controller& c, auto&) { c.OnProgramFlash(); },
         O::Failed},
        {"program Flash, a write unanswered", "noreply={:1",
         [](Controller& c, auto&) {
             c.flashBuffer.SetContents(Image(200, 1), Loaded);
             c.OnProgramFlash();
         },
         O::Failed},
        {"program Flash, locked chip not erased", "locked=1",
         [](Controller& c, test::RecordingUi& ui) {
             c.projectSettings.CheckSign = true;
             ui.answers = {false};
             c.flashBuffer.SetContents(Image(200, 1), Loaded);
             c.OnProgramFlash();
         },
         O::Cancelled},
        {"verify Flash, same image", "",
         [](Controller& c, auto&) {
             ProgramImage(c, 1);
             c.OnVerifyFlash();
         },
         O::Done},
        {"verify Flash, another image", "",
         [](Controller& c, auto&) {
             ProgramImage(c, 1);
             c.flashBuffer.SetContents(Image(200, 2), Loaded);
             c.OnVerifyFlash();
         },
         O::Differs},
        {"read Flash", "", [](Controller& c, auto&) { c.OnReadFlash(); }, O::Done},
        {"read Flash, a block unanswered", "noreply=}:2",
         [](Controller& c, auto&) { c.OnReadFlash(); }, O::Failed},
        {"read EEPROM", "", [](Controller& c, auto&) { c.OnReadEeprom(); }, O::Done},
        {"signature", "", [](Controller& c, auto&) { c.OnReadSignature(); }, O::Done},
        {"signature, locked chip", "locked=1", [](Controller& c, auto&) { c.OnReadSignature(); },
         O::Locked},
        {"signature, no firmware", "firmware=0", [](Controller& c, auto&) { c.OnReadSignature(); },
         O::Failed},
        {"calibration", "",
         [](Controller& c, auto&) {
             c.OnReadCalibration();
             EXPECT_EQ(c.calibrationBytes.size(), 4u);
         },
         O::Done},
        {"calibration, a byte unanswered", "noreply=5:2",
         [](Controller& c, auto&) { c.OnReadCalibration(); }, O::Failed},
        {"programmer info", "",
         [](Controller& c, auto&) {
             c.OnProgrammerInfo();
             EXPECT_EQ(c.boardName, "ZI1 programmer ZK-01 (simulated)");
             EXPECT_TRUE(c.boardSerialRead);
         },
         O::Done},
        {"programmer info, wrong version", "version=10b",
         [](Controller& c, auto&) { c.OnProgrammerInfo(); }, O::Failed},
        {"lock/fuse read", "",
         [](Controller& c, auto&) {
             LockFuseSettings s;
             c.ReadLockFuse(s);
         },
         O::Done},
        {"lock/fuse read, another chip, not confirmed", "signature=1E9502",
         [](Controller& c, test::RecordingUi& ui) {
             ui.answers = {false};
             LockFuseSettings s;
             c.ReadLockFuse(s);
         },
         O::Cancelled},
        {"lock/fuse read, bits not readable", "device=AT86RF401",
         [](Controller& c, auto&) {
             LockFuseSettings s;
             c.ReadLockFuse(s);
         },
         O::Unreadable},
        {"lock/fuse verify, same bits", "",
         [](Controller& c, auto&) {
             LockFuseSettings s;
             c.ReadLockFuse(s);
             c.VerifyLockFuse(s);
         },
         O::Done},
        {"lock/fuse verify, other bits", "",
         [](Controller& c, auto&) {
             LockFuseSettings s;
             c.ReadLockFuse(s);
             s.lockMode = s.lockMode == 0 ? 2 : 0;
             c.VerifyLockFuse(s);
         },
         O::Differs},
        {"lock/fuse program", "",
         [](Controller& c, auto&) {
             LockFuseSettings s;
             c.ReadLockFuse(s);
             c.ProgramLockFuse(s, true);
         },
         O::Done},
        {"lock/fuse program, no port", "",
         [](Controller& c, auto&) {
             c.comPort = 0;
             c.ProgramLockFuse(LockFuseSettings{}, true);
         },
         O::Failed},
        {"auto-program, erase only", "",
         [](Controller& c, auto&) {
             c.projectSettings.AutoErase = true;
             c.RunAutoProgram(true);
         },
         O::Done},
        {"auto-program, erase fails", "noreply=4:2",
         [](Controller& c, auto&) {
             c.projectSettings.AutoErase = true;
             c.RunAutoProgram(true);
         },
         O::Failed},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SimBench<> b(k.simOptions);
        k.command(b.c, b.ui);
        EXPECT_EQ(OutcomeName(b.c.LastOutcome), std::string(OutcomeName(k.expected)));
    }
}

}  // namespace
}  // namespace zelko
