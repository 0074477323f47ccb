// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/commands/ProductionRun.h"

#include <algorithm>

#include "core/link/PortMap.h"
#include "core/lockfuse/LockFuse.h"
#include "core/text/Messages.h"

namespace zelko {
namespace {

std::string HexBytes(const uint8_t* bytes, size_t n)
{
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += FormatText(i ? " %02X" : "%02X", bytes[i]);
    return text;
}

}  // namespace

ProductionRun::ProductionRun(Workbench& bench, LinkSession& session, Reporter& reporter,
                             const std::string& frontEndLog, Board board, const std::string& operatorName,
                             const std::string& lot)
    : bench_(bench), session_(session), reporter_(reporter)
{
    path_ = !frontEndLog.empty() ? frontEndLog : bench.Project().ProductionLog;
    if (path_.empty())
        return;
    record_.time = IsoTimeNow();
    record_.port = bench.Ports().Device(bench.Port().port);
    record_.device = bench.SelectedDevice().name;
    reporter.Messages().ClearLastReport();
    if (bench.Port().port != 0 && board == Board::Ask)
    record_.operatorName = operatorName;
    record_.lot = lot;
        ReadIdentities();
    // The device the port opened, as the serial layer named it.
    if (!session.Port().DeviceName().empty())
        record_.port = session.Port().DeviceName();
}

void ProductionRun::ReadIdentities()
{
    const int port = bench_.Port().port;
    std::array<uint8_t, 5> serial{};
    {
        WaitCursor cursor(reporter_.Ui());
        if (reporter_.Messages().Tell(session_.ReadBoardInfo(port, nullptr, &serial, false, nullptr)))
            record_.boardSerial = HexBytes(serial.data(), serial.size());
    }

    // The chip as it is before the run: its signature and calibration bytes,
    // in one session at the base speed.
    if (!reporter_.Messages().Tell(session_.EnterProgrammingMode(port, 0, bench_.Session()))) {
        session_.Port().Close();
        return;
    }
    if (session_.ReadChipSignature()) {
        const auto& sig = session_.State().lastSignature;
        const uint8_t s[3] = {static_cast<uint8_t>(sig[0]), static_cast<uint8_t>(sig[1]),
                              static_cast<uint8_t>(sig[2])};
        record_.signature = HexBytes(s, 3);
    }
    std::vector<uint8_t> calibration;
    session_.ReadCalibrationBytes(calibration);  // what came, when not all did
    record_.calibration = HexBytes(calibration.data(), calibration.size());
    session_.LeaveProgrammingMode();
}

void ProductionRun::NoteProgrammed(const MemoryBuffer& buffer, bool eeprom, int32_t counterAddress)
{
    if (path_.empty())
        return;
    (eeprom ? record_.eepromChecksum : record_.flashChecksum) =
        FormatText("0x%04X", static_cast<unsigned>(buffer.Checksum()));
    const int32_t length = buffer.Length();
    (eeprom ? record_.eepromSha256 : record_.flashSha256) =
        Sha256Hex(buffer.Bytes().data(), static_cast<size_t>(std::max<int32_t>(length, 0)));
    if (counterAddress < 0 || counterAddress >= length)
        return;
    // The counter's field ends at its address, in the project's form; the
    // log shows it as the chip holds it (binary as its value).
    const SerialFormat format = SerialFormatFromKey(bench_.Project().SerialNumberFormat);
    const size_t n = SerialFieldWidth(format, counterAddress);
    record_.serialNumber = SerialFieldText(
        buffer.Bytes().data() + (counterAddress + 1 - static_cast<int32_t>(n)), n, format);
}

void ProductionRun::NoteLockFuseWritten(const LockFuseProgramOutcome& written)
{
    if (path_.empty())
        return;
    auto hex = [](const std::optional<uint8_t>& b) { return b ? FormatText("%02X", *b) : std::string(); };
    record_.fuseLow = hex(written.low);
    record_.fuseHigh = hex(written.high);
    record_.fuseExt = hex(written.ext);
    record_.lock = written.lock ? hex(written.lock)
                   : written.lockMode >= 0 ? FormatText("mode %d", written.lockMode)
                                           : std::string();
}

void ProductionRun::Finish(Result& run)
{
    if (path_.empty())
        return;
    const bool ok = run.Done();
    // A run stopped by the user or a signal is no failed chip: the line says
    // so, and the reason what the chip holds.
    record_.result = ok ? "OK" : run.outcome == CommandOutcome::Cancelled ? "CANCELLED" : "FAILED";
    if (!ok) {
        const std::string& last = reporter_.Messages().LastReport();
        record_.reason = run.text;
        if (!last.empty() && last != run.text)
            record_.reason += (record_.reason.empty() ? "" : ": ") + last;
    }
    std::string error;
    if (!AppendProductionRecord(path_, record_, error)) {
        // The run's verdict says so too, so that it does not end "OK".
        run.outcome = CommandOutcome::Failed;
        run.failure = FailureClass::File;
        reporter_.Say(run, Shown::Box, msg::ProductionLogWriteError, path_.c_str(), error.c_str());
    }
    path_.clear();  // one line per unit
}

}  // namespace zelko
