// SPDX-License-Identifier: GPL-3.0-or-later
// Every command says how it ended in its Result's outcome, so that front ends
// never read a verdict out of a message text. One row per command and ending,
// against the simulated board.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/commands/Commands.h"
#include "core/lockfuse/LockFuse.h"
#include "core/operations/SimBench.h"

namespace zelko {
namespace {

using test::SimBench;

// Builds an n-byte test image where byte i is (i * 7 + seed) truncated to 8 bits. With seed 1 it
// starts 1, 8, 15, and index 37 gives 260, which wraps to 4. Two seeds one apart differ by one at
// every index, so their images never match anywhere.
std::vector<uint8_t> Image(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + seed);
    return v;
}

// Loads a 200-byte image from the given seed into the Flash buffer, then programs Flash (not
// EEPROM). The signature check follows the project's CheckSign flag, so callers can change that
// flag first to change the path.
Result ProgramImage(Commands& c, uint8_t seed)
{
    c.Bench().Flash().SetContents(Image(200, seed), Loaded);
    return c.Memory().Program({.eeprom = false, .checkSignature = c.Bench().Project().CheckSign});
}

// One table row. The name labels failures through SCOPED_TRACE, and simOptions configures the
// simulated board for this row alone. The command runs against that board and its recording UI,
// and expected is the outcome its final Result must carry.
struct Case {
    const char* name;
    const char* simOptions;
    std::function<Result(Commands&, test::RecordingUi&)> command;  // returns the last command's result
    CommandOutcome expected;
};

TEST(CommandOutcomeTest, EachHandlerLeavesHowItEnded)
{
    using O = CommandOutcome;
    // Each row names a single ending, so any setup steps inside a lambda must succeed. Only the
    // command returned last decides the outcome.
    const std::vector<Case> cases = {
        {"erase", "", [](Commands& c, auto&) { return c.Memory().Erase(); }, O::Done},
        {"erase, chip stays locked", "stuck=1", [](Commands& c, auto&) { return c.Memory().Erase(); },
         O::Locked},
        {"erase, no port", "",
         [](Commands& c, auto&) {
             // With the port number zeroed before the erase, this row expects the erase to end as
             // Failed rather than Locked or Done.
             c.Bench().Port().port = 0;
             return c.Memory().Erase();
         },
         O::Failed},
        {"blank check, erased chip", "", [](Commands& c, auto&) { return c.Memory().BlankCheck(false); }, O::Done},
        {"blank check, chip holds data", "",
         [](Commands& c, auto&) {
             // The chip is programmed first so that the blank check finds data. EXPECT_TRUE makes
             // a failed setup show up on its own, instead of passing for the NotBlank verdict.
             EXPECT_TRUE(ProgramImage(c, 1).Done());
             return c.Memory().BlankCheck(false);
         },
         O::NotBlank},
        {"program Flash", "", [](Commands& c, auto&) { return ProgramImage(c, 1); }, O::Done},
        {"program Flash, nothing loaded", "", [](Commands& c, auto&) { return c.Memory().Program({.eeprom = false, .checkSignature = c.Bench().Project().CheckSign}); },
         O::Failed},
        {"program Flash, a write unanswered", "noreply={:1",
         [](Commands& c, auto&) {
             // An image is loaded here, unlike the row above. The Failed verdict therefore has to
             // come from the board option, not from an empty buffer.
             c.Bench().Flash().SetContents(Image(200, 1), Loaded);
             return c.Memory().Program({.eeprom = false, .checkSignature = c.Bench().Project().CheckSign});
         },
         O::Failed},
        {"program Flash, locked chip not erased", "locked=1",
         [](Commands& c, test::RecordingUi& ui) {
             // The signature check is switched on, and the recording UI holds a single "no"
             // answer. Declining at that point must end as Cancelled, not Failed.
             c.Bench().Project().CheckSign = true;
             ui.answers = {false};
             c.Bench().Flash().SetContents(Image(200, 1), Loaded);
             return c.Memory().Program({.eeprom = false, .checkSignature = c.Bench().Project().CheckSign});
         },
         O::Cancelled},
        {"verify Flash, same image", "",
         [](Commands& c, auto&) {
             EXPECT_TRUE(ProgramImage(c, 1).Done());
             return c.Memory().Verify(false);
         },
         O::Done},
        {"verify Flash, another image", "",
         [](Commands& c, auto&) {
             EXPECT_TRUE(ProgramImage(c, 1).Done());
             // The buffer is replaced with the seed-2 image after the chip received the seed-1
             // image. Every byte then differs by one, so the verify must report Differs.
             c.Bench().Flash().SetContents(Image(200, 2), Loaded);
             return c.Memory().Verify(false);
         },
         O::Differs},
        {"read Flash", "", [](Commands& c, auto&) { return c.Memory().Read(false); }, O::Done},
        {"read Flash, a block unanswered", "noreply=}:2",
         [](Commands& c, auto&) { return c.Memory().Read(false); }, O::Failed},
        {"read EEPROM", "", [](Commands& c, auto&) { return c.Memory().Read(true); }, O::Done},
        {"signature", "", [](Commands& c, auto&) { return c.Identify().ReadSignature(); }, O::Done},
        {"signature, locked chip", "locked=1", [](Commands& c, auto&) { return c.Identify().ReadSignature(); },
         O::Locked},
        {"signature, no firmware", "firmware=0", [](Commands& c, auto&) { return c.Identify().ReadSignature(); },
         O::Failed},
        {"calibration", "",
         [](Commands& c, auto&) {
             const Result last = c.Identify().ReadCalibration();
             // A successful calibration read must return exactly four bytes, not just the Done
             // outcome.
             EXPECT_EQ(last.bytes.size(), 4u);
             return last;
         },
         O::Done},
        {"calibration, a byte unanswered", "noreply=5:2",
         [](Commands& c, auto&) { return c.Identify().ReadCalibration(); }, O::Failed},
        {"programmer info", "",
         [](Commands& c, auto&) {
             const Result last = c.Identify().ProgrammerInfo();
             EXPECT_EQ(last.boardName, "ZI1 programmer ZK-01 (simulated)");
             EXPECT_TRUE(last.boardSerial.has_value());
             return last;
         },
         O::Done},
        {"programmer info, wrong version", "version=10b",
         [](Commands& c, auto&) { return c.Identify().ProgrammerInfo(); }, O::Failed},
        {"lock/fuse read", "",
         [](Commands& c, auto&) {
             LockFuseSettings s;
             return c.LockFuse().Read(s);
         },
         O::Done},
        {"lock/fuse read, another chip, not confirmed", "signature=1E9502",
         [](Commands& c, test::RecordingUi& ui) {
             // The single "no" answer declines the prompt about the other chip's signature, so the
             // read ends as Cancelled.
             ui.answers = {false};
             LockFuseSettings s;
             return c.LockFuse().Read(s);
         },
         O::Cancelled},
        {"lock/fuse read, bits not readable", "device=AT86RF401",
         [](Commands& c, auto&) {
             LockFuseSettings s;
             return c.LockFuse().Read(s);
         },
         O::Unreadable},
        {"lock/fuse verify, same bits", "",
         [](Commands& c, auto&) {
             LockFuseSettings s;
             // Read fills s from the chip, and its own Result is ignored. Verifying the same
             // settings straight back must then report Done.
             c.LockFuse().Read(s);
             return c.LockFuse().Verify(s);
         },
         O::Done},
        {"lock/fuse verify, other bits", "",
         [](Commands& c, auto&) {
             LockFuseSettings s;
             c.LockFuse().Read(s);
             // The lock mode is moved away from whatever was read: 0 becomes 2 and any other value
             // becomes 0. The verify therefore always sees a mismatch.
             s.lockMode = s.lockMode == 0 ? 2 : 0;
             return c.LockFuse().Verify(s);
         },
         O::Differs},
        {"lock/fuse program", "",
         [](Commands& c, auto&) {
             LockFuseSettings s;
             c.LockFuse().Read(s);
             // Consent is given up front and quiet is set, so no prompt consumes a UI answer. The
             // bits just read are written back unchanged.
             return c.LockFuse().Program({.settings = s, .consent = GuardConsent::Given, .quiet = true});
         },
         O::Done},
        {"lock/fuse program, no port", "",
         [](Commands& c, auto&) {
             c.Bench().Port().port = 0;
             return c.LockFuse().Program({.settings = LockFuseSettings{}, .consent = GuardConsent::Given, .quiet = true});
         },
         O::Failed},
        {"auto-program, erase only", "",
         [](Commands& c, auto&) {
             // Only AutoErase is switched on here, so the auto-program run exercises the erase
             // step.
             c.Bench().Project().AutoErase = true;
             return c.AutoProgram().Run({.quiet = true});
         },
         O::Done},
        {"auto-program, erase fails", "noreply=4:2",
         [](Commands& c, auto&) {
             c.Bench().Project().AutoErase = true;
             return c.AutoProgram().Run({.quiet = true});
         },
         O::Failed},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each row gets a fresh SimBench built from its own options, so a programmed chip, changed
        // port or project flag never leaks into the next row.
        SimBench<> b(k.simOptions);
        const Result last = k.command(b.c, b.ui);
        // The outcomes are compared by name instead of by enum value, so a mismatch prints
        // readable outcome names next to the traced row name.
        EXPECT_EQ(OutcomeName(last.outcome), std::string(OutcomeName(k.expected)));
    }
}

}  // namespace
}  // namespace zelko
