// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/lockfuse/LockFuseGuard.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/app/Messages.h"
#include "core/devices/DeviceTable.h"
#include "core/devices/LockFuseTable.h"
#include "core/lockfuse/LockFuseRules.h"

namespace zelko {
namespace {

// Catalogue ids of the guard's texts.
constexpr int kSpienOff = 2400;
constexpr int kDwenOn = 2401;
constexpr int kRstdisblOn = 2402;
constexpr int kClockNeedsPart = 2403;
constexpr int kLockStopsReading = 2404;
constexpr int kShouldBeProgrammed = 2405;
constexpr int kShouldBeUnprogrammed = 2406;
constexpr int kClockExternal = 2407;
constexpr int kClockCrystal = 2408;
constexpr int kClockExternalRc = 2409;
constexpr int kQuestionHeading = 1001;
constexpr int kQuestionEnd = 1004;

// The fuse index of a name in the table; -1 when the device has no such bit.
int FuseIndex(const LockFuseTable& t, std::string_view name)
{
    for (int i = 0; i < std::clamp(t.fuseCount, 0, 32); ++i) {
        const char* n = t.fuseNames[static_cast<size_t>(i)];
        if (n && name == n)
            return i;
    }
    return -1;
}

bool Programmed(const LockFuseSettings& s, int i) { return s.fuses[static_cast<size_t>(i)] == 1; }

// The lock mode names are written for controls, where "&&" stands for "&".
std::string PlainModeName(int interfaceKind, int mode)
{
    std::string text = LockModeName(interfaceKind, mode);
    for (size_t k = text.find("&&"); k != std::string::npos; k = text.find("&&", k + 1))
        text.erase(k, 1);
    return text;
}

// What a CKSEL value asks of the board. The meanings differ between
// families; this keeps to what they share: 0000 is an external clock
// everywhere, 0001 to 0011 an oscillator inside the chip, 1xxx a crystal,
// resonator or RC network on the XTAL pins. A two-bit CKSEL (ATtiny13) is
// an external clock at 00 and internal otherwise.
ClockNeed ClockNeedOf(const DeviceRecord& /*device*/, int bits, int value)
{
    if (value == 0)
        return ClockNeed::ExternalClock;
    if (bits == 2)
        return ClockNeed::Internal;
    if (value <= 3)
        return ClockNeed::Internal;
    if (value >= 8)
        return ClockNeed::Crystal;
    return ClockNeed::Unknown;
}

const char* ClockNeedText(ClockNeed need)
{
    switch (need) {
    case ClockNeed::ExternalClock: return Translate(kClockExternal);
    case ClockNeed::Crystal: return Translate(kClockCrystal);
    case ClockNeed::ExternalRc: return Translate(kClockExternalRc);
    default: return "";
    }
}

bool NeedsPartOutsideChip(ClockNeed need)
{
    return need == ClockNeed::ExternalClock || need == ClockNeed::Crystal ||
           need == ClockNeed::ExternalRc;
}

std::vector<GuardFinding> Judge(const DeviceRecord& device, const LockFuseSettings* current,
                                const LockFuseSettings& planned)
{
    std::vector<GuardFinding> findings;
    if (device.lockFuseTableIndex < 0)
        return findings;
    const LockFuseTable& t = LockFuseTableAt(device.lockFuseTableIndex);
    const int count = std::clamp(t.fuseCount, 0, 32);
    auto changed = [&](int i) {
        return !current || Programmed(*current, i) != Programmed(planned, i);
    };
    // Bits a lock-out finding has named already; their recommendation would
    // only say it again.
    std::vector<bool> named(static_cast<size_t>(count), false);
    auto refuse = [&](std::string bit, std::string text) {
        findings.push_back({GuardFinding::Kind::Refuse, std::move(bit), std::move(text)});
    };

    // The serial programming interface itself.
    for (const char* name : {"SPIEN", "SerialPrgEn"}) {
        const int i = FuseIndex(t, name);
        if (i >= 0 && changed(i) && !Programmed(planned, i)) {
            refuse(name, Format(kSpienOff, name));
            named[static_cast<size_t>(i)] = true;
        }
    }
    // The reset pin the programmer pulls.
    struct ResetPin {
        const char* name;
        int text;
    } const resetPins[] = {{"DWEN", kDwenOn}, {"RSTDISBL", kRstdisblOn}};
    for (const ResetPin& r : resetPins) {
        const int i = FuseIndex(t, r.name);
        if (i >= 0 && changed(i) && Programmed(planned, i)) {
            refuse(r.name, Format(r.text, r.name));
            named[static_cast<size_t>(i)] = true;
        }
    }
    // The clock: a source outside the chip that it does not use now.
    const ClockSelect to = ClockSelectOf(device, planned);
    if (to.present) {
        bool clockChanged = !current;
        std::vector<int> ckselIndex;
        for (int b = 0; b < to.bits; ++b) {
            const int i = FuseIndex(t, "CKSEL" + std::to_string(b));
            ckselIndex.push_back(i);
            clockChanged = clockChanged || (i >= 0 && changed(i));
        }
        const ClockNeed from = current ? ClockSelectOf(device, *current).need : ClockNeed::Internal;
        if (clockChanged && NeedsPartOutsideChip(to.need) && from != to.need) {
            std::string digits;
            for (int b = to.bits - 1; b >= 0; --b)
                digits += ((to.value >> b) & 1) ? '1' : '0';
            refuse("CKSEL", Format(kClockNeedsPart, "CKSEL", digits.c_str(), to.text.c_str()));
            for (int i : ckselIndex)
                if (i >= 0)
                    named[static_cast<size_t>(i)] = true;
        }
    }
    // The device table's recommendations, for the bits that change.
    for (int i = 0; i < count; ++i) {
        const int rec = t.recommended[static_cast<size_t>(i)];
        const char* name = t.fuseNames[static_cast<size_t>(i)];
        if (rec == 0 || named[static_cast<size_t>(i)] || !changed(i) || !name)
            continue;
        if (rec > 0 && !Programmed(planned, i))
            refuse(name, Format(kShouldBeProgrammed, name, device.name));
        else if (rec < 0 && Programmed(planned, i))
            refuse(name, Format(kShouldBeUnprogrammed, name, device.name));
    }
    // A lock mode that stops reading (2 and up on every family): said, not
    // refused.
    const int mode = ClampLockMode(planned.lockMode);
    const bool lockChanged = !current || ClampLockMode(current->lockMode) < mode;
    if (mode >= 2 && lockChanged)
        findings.push_back({GuardFinding::Kind::Warn, "lock",
                            Format(kLockStopsReading, mode,
                                   PlainModeName(device.interfaceKind, mode).c_str())});
    return findings;
}

}  // namespace

ClockSelect ClockSelectOf(const DeviceRecord& device, const LockFuseSettings& s)
{
    ClockSelect c;
    if (device.lockFuseTableIndex < 0 || device.interfaceKind != kInterfaceAvr)
        return c;
    const LockFuseTable& t = LockFuseTableAt(device.lockFuseTableIndex);
    int bits = 0;
    int value = 0;
    for (int b = 0; b < 4; ++b) {
        const int i = FuseIndex(t, "CKSEL" + std::to_string(b));
        if (i < 0)
            break;
        if (!Programmed(s, i))
            value |= 1 << b;
        ++bits;
    }
    if (bits != 2 && bits != 4)
        return c;
    c.present = true;
    c.bits = bits;
    c.value = value;
    c.need = ClockNeedOf(device, bits, value);
    c.text = ClockNeedText(c.need);
    return c;
}

std::vector<GuardFinding> JudgeLockFuseChange(const DeviceRecord& device,
                                              const LockFuseSettings& current,
                                              const LockFuseSettings& planned)
{
    return Judge(device, &current, planned);
}

std::vector<GuardFinding> JudgeLockFuseSettings(const DeviceRecord& device,
                                                const LockFuseSettings& planned)
{
    return Judge(device, nullptr, planned);
}

bool NeedsConsent(const std::vector<GuardFinding>& findings)
{
    return std::any_of(findings.begin(), findings.end(),
                       [](const GuardFinding& f) { return f.kind == GuardFinding::Kind::Refuse; });
}

std::string FindingsOneLine(const std::vector<GuardFinding>& findings, GuardFinding::Kind kind)
{
    std::string line;
    for (const GuardFinding& f : findings)
        if (f.kind == kind)
            line += (line.empty() ? "" : "; ") + f.text;
    return line;
}

std::string GuardQuestion(const std::vector<GuardFinding>& findings)
{
    if (!NeedsConsent(findings))
        return {};
    // Consent first, then what is only said.
    std::string text = Translate(kQuestionHeading);
    for (const GuardFinding::Kind kind : {GuardFinding::Kind::Refuse, GuardFinding::Kind::Warn})
        for (const GuardFinding& f : findings)
            if (f.kind == kind)
                text += "\n  -  " + f.text;
    return text + Translate(kQuestionEnd);
}

}  // namespace zelko
