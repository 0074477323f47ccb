// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app/ProductionLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "core/storage/FileWrite.h"
#include "core/text/Messages.h"
#include "core/storage/SafeOpen.h"

namespace zelko {
namespace {

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        // A line end inside a field would split the record for line-based tools.
        quoted += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return quoted + "\"";
}

}  // namespace

std::string Sha256Hex(const uint8_t* data, size_t n)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, n, digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 15];
    }
    return text;
}

const char* ProductionLogHeader()
{
    return "time,port,board_serial,device,signature,calibration,flash_checksum,eeprom_checksum,"
           "serial_number,result,reason,fuse_low,fuse_high,fuse_ext,lock,operator,lot,"
           "flash_sha256,eeprom_sha256";
}

std::string ProductionLogLine(const ProductionRecord& r)
{
    std::string line;
    for (const std::string* field :
         {&r.time, &r.port, &r.boardSerial, &r.device, &r.signature, &r.calibration,
          &r.flashChecksum, &r.eepromChecksum, &r.serialNumber, &r.result, &r.reason, &r.fuseLow,
          &r.fuseHigh, &r.fuseExt, &r.lock, &r.operatorName, &r.lot, &r.flashSha256,
          &r.eepromSha256}) {
        if (!line.empty() || field != &r.time)
            line += ',';
        line += CsvField(*field);
    }
    return line;
}

bool AppendProductionRecord(const std::string& path, const ProductionRecord& record,
                            std::string& error)
{
    // Not held up by a FIFO that nobody reads.
    const int fd = OpenOutputFile(path, O_APPEND | O_CREAT, 0644);
    if (fd < 0) {
        error = OutputProblem(path, errno);
        return false;
    }
    // The lock makes "is the file empty, then write the header" one step for
    // all writers; O_APPEND puts every line at the end whoever wrote last.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = SystemErrorText(errno);
            ::close(fd);
            return false;
        }
    }
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && st.st_size == 0)
        text = std::string(ProductionLogHeader()) + "\n";
    text += ProductionLogLine(record) + "\n";
    // One write for the whole text, so that a reader never sees half a line.
    bool ok = WriteAll(fd, text);
    if (!ok)
        error = SystemErrorText(errno);
    if (ok && ::fdatasync(fd) != 0) {
        error = SystemErrorText(errno);
        ok = false;
    }
    ::flock(fd, LOCK_UN);
    if (::close(fd) != 0 && ok) {
        error = SystemErrorText(errno);
        ok = false;
    }
    return ok;
}

std::string IsoTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char date[32];
    char zone[16];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    std::strftime(zone, sizeof zone, "%z", &tm);
    std::string s = date;
    // %z gives +0100; ISO 8601's extended form writes +01:00.
    const std::string_view z = zone;
    if (z.size() == 5 && (z[0] == '+' || z[0] == '-')) {
        s.append(z.substr(0, 3));
        s.push_back(':');
        s.append(z.substr(3));
    } else {
        s.append(z);
    }
    return s;
}

}  // namespace zelko
