// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/lockfuse/ProductionRun.h"

#include <algorithm>

#include "core/app/Controller.h"
#include "core/text/Messages.h"
#include "core/link/PortMap.h"
#include "core/lockfuse/LockFuse.h"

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

ProductionRun::ProductionRun(Controller& c) : ProductionRun(c, Board::Ask) {}

ProductionRun::ProductionRun(Controller& c, Board board) : c_(c)
{
    path_ = !c.productionLogPath.empty() ? c.productionLogPath : c.projectSettings.ProductionLog;
    if (path_.empty())
        return;
    record_.time = IsoTimeNow();
    record_.port = PortDevice(c.comPort);
    record_.device = c.SelectedDevice().name;
    record_.operatorName = c.productionOperator;
    record_.lot = c.productionLot;
    c.messages.ClearLastReport();
    if (c.comPort != 0 && board == Board::Ask)
        ReadIdentities();
    // The device the port opened, as the serial layer named it.
    if (!c.session.serialPort.DeviceName().empty())
        record_.port = c.session.serialPort.DeviceName();
}

void ProductionRun::ReadIdentities()
{
    std::array<uint8_t, 5> serial{};
    if (c_.ReadBoardInfo(nullptr, &serial, false))
        record_.boardSerial = HexBytes(serial.data(), serial.size());

    // The chip as it is before the run: its signature and calibration bytes,
    // in one session at the base speed.
    if (!c_.EnterSession(0)) {
        c_.session.serialPort.Close();
        return;
    }
    if (c_.session.ReadChipSignature()) {
        const auto& sig = c_.session.lastSignature;
        const uint8_t s[3] = {static_cast<uint8_t>(sig[0]), static_cast<uint8_t>(sig[1]),
                              static_cast<uint8_t>(sig[2])};
        record_.signature = HexBytes(s, 3);
    }
    std::vector<uint8_t> calibration;
    c_.session.ReadCalibrationBytes(calibration);  // what came, when not all did
    record_.calibration = HexBytes(calibration.data(), calibration.size());
    c_.session.LeaveProgrammingMode();
}

void ProductionRun::NoteProgrammed(const MemoryBuffer& buffer, bool eeprom, int32_t counterAddress)
{
    if (path_.empty())
        return;
    (eeprom ? record_.eepromChecksum : record_.flashChecksum) =
        FormatText("0x%04X", static_cast<unsigned>(buffer.Checksum()));
    const int32_t length = std::min<int32_t>(buffer.Length, static_cast<int32_t>(buffer.Data.size()));
    (eeprom ? record_.eepromSha256 : record_.flashSha256) =
        Sha256Hex(buffer.Data.data(), static_cast<size_t>(std::max<int32_t>(length, 0)));
    if (counterAddress < 0 || counterAddress >= length)
        return;
    // The counter's field ends at its address, in the project's form; the
    // log shows it as the chip holds it (binary as its value).
    const SerialFormat format = SerialFormatFromKey(c_.projectSettings.SerialNumberFormat);
    const size_t n = SerialFieldWidth(format, counterAddress);
    record_.serialNumber = SerialFieldText(
        buffer.Data.data() + (counterAddress + 1 - static_cast<int32_t>(n)), n, format);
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

ProductionRun::~ProductionRun()
{
    if (path_.empty())
        return;
    const bool ok = c_.LastOutcome == CommandOutcome::Done;
    // A run stopped by the user or a signal is no failed chip: the line says
    // so, and the reason what the chip holds.
    record_.result = ok ? "OK" : c_.LastOutcome == CommandOutcome::Cancelled ? "CANCELLED" : "FAILED";
    if (!ok) {
        record_.reason = c_.autoProgramVerdict;
        if (!c_.messages.LastReport().empty() && c_.messages.LastReport() != c_.autoProgramVerdict)
            record_.reason += (record_.reason.empty() ? "" : ": ") + c_.messages.LastReport();
    }
    std::string error;
    if (!AppendProductionRecord(path_, record_, error)) {
        // A chip without its record is not a finished unit on a line that
        // keeps one.
        // The run's verdict says so too, so that it does not end "OK".
        c_.autoProgramVerdict = Text(msg::ProductionLogWriteError, path_.c_str(), error.c_str());
        c_.autoProgramOk = false;
        c_.ReportMessage(c_.autoProgramVerdict);
        c_.LastOutcome = CommandOutcome::Failed;
    }
}

}  // namespace zelko
