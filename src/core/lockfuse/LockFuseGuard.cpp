// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/lockfuse/LockFuseGuard.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/text/Messages.h"
#include "core/devices/ClockSources.h"
#include "core/devices/DeviceTable.h"
#include "core/devices/LockFuseTable.h"
#include "core/lockfuse/LockFuseRules.h"

namespace zelko {
namespace {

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
            refuse(name, Text(msg::SpienOff, name));
            named[static_cast<size_t>(i)] = true;
        }
    }
    // The reset pin the programmer pulls.
    struct ResetPin {
        const char* name;
        MessageId<1> text;
    } const resetPins[] = {{"DWEN", msg::DwenOn}, {"RSTDISBL", msg::RstdisblOn}};
    for (const ResetPin& r : resetPins) {
        const int i = FuseIndex(t, r.name);
        if (i >= 0 && changed(i) && Programmed(planned, i)) {
            refuse(r.name, Text(r.text, r.name));
            named[static_cast<size_t>(i)] = true;
        }
    }
    // The clock: a source outside the chip that the chip does not run from
    // now (from the internal oscillator to a crystal, from a crystal to an
    // external clock). Without a reading the chip is taken to run on its own.
    const ClockSelection to = SelectedClock(device, planned);
    if (to.hasClockFuses() && to.needsExternal) {
        bool clockChanged = true;
        bool sameSource = false;
        if (current) {
            const ClockSelection from = SelectedClock(device, *current);
            clockChanged = from.selectBits() != to.selectBits();
            sameSource = from.kind == to.kind;
        }
        if (clockChanged && !sameSource) {
            refuse("CKSEL", to.warning());
            // The finding names CKSEL, and the option fuse where it took part.
            for (int i = 0; i < count; ++i) {
                const char* raw = t.fuseNames[static_cast<size_t>(i)];
                const std::string n = raw ? raw : "";
                const bool option = to.selectUsesOption && !n.empty() && to.option.starts_with(n + " ");
                if (n.starts_with("CKSEL") || option)
                    named[static_cast<size_t>(i)] = true;
            }
        }
    }
    // The device table's recommendations, for the bits that change.
    for (int i = 0; i < count; ++i) {
        const int rec = t.recommended[static_cast<size_t>(i)];
        const char* name = t.fuseNames[static_cast<size_t>(i)];
        if (rec == 0 || named[static_cast<size_t>(i)] || !changed(i) || !name)
            continue;
        if (rec > 0 && !Programmed(planned, i))
            refuse(name, Text(msg::ShouldBeProgrammed, name, device.name));
        else if (rec < 0 && Programmed(planned, i))
            refuse(name, Text(msg::ShouldBeUnprogrammed, name, device.name));
    }
    // A lock mode that stops reading (2 and up on every family): said, not
    // refused.
    const int mode = ClampLockMode(planned.lockMode);
    const bool lockChanged = !current || ClampLockMode(current->lockMode) < mode;
    if (mode >= 2 && lockChanged)
        findings.push_back({GuardFinding::Kind::Warn, "lock",
                            Text(msg::LockStopsReading, mode,
                                   PlainModeName(device.interfaceKind, mode).c_str())});
    return findings;
}

}  // namespace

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
    std::string text = Translate(msg::QuestionHeading);
    for (const GuardFinding::Kind kind : {GuardFinding::Kind::Refuse, GuardFinding::Kind::Warn})
        for (const GuardFinding& f : findings)
            if (f.kind == kind)
                text += "\n  -  " + f.text;
    return text + Translate(msg::QuestionEnd);
}

}  // namespace zelko
