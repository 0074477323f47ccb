// SPDX-License-Identifier: GPL-3.0-or-later
// The buffer commands: loading, merging, saving, reloading and closing image
// files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "core/commands/FileCommands.h"
#include "core/storage/FileWrite.h"
#include "core/text/Messages.h"
#include "core/storage/SafeOpen.h"
#include "core/buffers/ImageFile.h"

namespace zelko {
namespace {

// A .bin file is read up to the image bound. HEX text is about three times the
// size of its image (and records may repeat), so HEX candidates are read further;
// the cap only keeps a wrongly chosen huge file from exhausting memory.
constexpr size_t kHexTextLimit = 256u * 1024 * 1024;

enum class ReadResult { Ok, CannotOpen, NotAFile, NoMemory };

ReadResult ReadFileBytes(const std::string& path, size_t limit, std::vector<uint8_t>& out,
                         std::string& problem)
{
    // Only a regular file: a FIFO would hang the open or the read.
    const InputFile input = OpenInputFile(path);
    if (!input.Opened()) {
        problem = InputProblem(input);
        return input.kind == FileKind::Regular || input.kind == FileKind::Directory
                   ? ReadResult::CannotOpen
                   : ReadResult::NotAFile;
    }
    std::FILE* f = ::fdopen(input.fd, "rb");
    if (!f) {
        ::close(input.fd);
        return ReadResult::CannotOpen;
    }
    ReadResult result = ReadResult::Ok;
    try {
        struct stat st {};
        size_t expected = 0;
        if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
            expected = static_cast<size_t>(st.st_size);
        out.clear();
        out.reserve(std::min(expected, limit));
        size_t have = 0;
        while (have < limit) {
            size_t chunk = std::min<size_t>(limit - have, 1 << 20);
            out.resize(have + chunk);
            const size_t got = std::fread(out.data() + have, 1, chunk, f);
            have += got;
            if (got < chunk)
                break;
        }
        out.resize(have);
        if (std::ferror(f))
            result = ReadResult::CannotOpen;  // a directory, an I/O error: not readable
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(out);
        result = ReadResult::NoMemory;
    }
    std::fclose(f);
    return result;
}

// "Cannot read file '%s': %s"

bool IsUnspecified(const std::string& name)
{
    return name.empty() || name == kUnspecified;
}

int HexFaultMessage(HexFault fault)
{
    switch (fault) {
    case HexFault::NoColon: return msg::LineDoesNotStart;
    case HexFault::NoEndRecord: return msg::FileEndsWithoutEnd;
    case HexFault::LineTooLong: return msg::LineLongerThanAny;
    case HexFault::BadDigit: return msg::CharacterNotHexadecimalDigit;
    case HexFault::ShortRecord: return msg::RecordShorterThanByte;
    case HexFault::Checksum: return msg::ChecksumError;
    case HexFault::AddressTooHigh: return msg::DataReachBeyond8;
    case HexFault::AddressRecord: return msg::AddressRecordWithoutValue;
    case HexFault::None: break;
    }
    return msg::ErrorInHEXFile;
}

}  // namespace

// Reads and decodes an image file for Load and Load At, with their messages.
FileCommands::ImageRead FileCommands::ReadImageFile(const std::string& path, BrokenHex policy,
                                                    DecodedImage& decoded)
{
    UserInterface& ui = reporter_.Ui();
    const ImageKind kind = KindOfPath(path);
    std::vector<uint8_t> bytes;
    std::string problem;
    switch (ReadFileBytes(path, kind == ImageKind::Binary ? kImageLimit : kHexTextLimit, bytes, problem)) {
    case ReadResult::CannotOpen:
        ui.UpdateControls();
        reporter_.Error(Text(msg::CannotReadFileStatus, path.c_str()));
        return ImageRead::CannotOpen;
    case ReadResult::NotAFile:
        ui.UpdateControls();
        reporter_.Error(Text(msg::CannotReadBecause, path.c_str(), problem.c_str()));
        return ImageRead::CannotOpen;
    case ReadResult::NoMemory:
        ui.UpdateControls();
        reporter_.Error(Translate(msg::NotEnoughMemory));
        return ImageRead::NoMemory;
    case ReadResult::Ok:
        break;
    }

    // A file is HEX when its name says so, or when its name says nothing and
    // its text looks like HEX (.ihx, .a90, no extension at all).
    const bool hexText = kind == ImageKind::IntelHex ||
                         (kind == ImageKind::Other && LooksLikeIntelHex(bytes.data(), bytes.size()));
    // Unattended, a broken HEX file is an error: its text must never be
    // programmed because nobody was there to say No.
    const bool refuse = policy == BrokenHex::Refuse && hexText;
    const ChecksumQuestion ask = [this] { return reporter_.Ask(Translate(msg::HexChecksumLoadAnyway)); };
    try {
        decoded = DecodeImage(bytes.data(), bytes.size(), path, refuse ? ChecksumQuestion{} : ask);
    } catch (const std::bad_alloc&) {
        reporter_.Error(Translate(msg::NotEnoughMemory));
        return ImageRead::NotDecoded;
    }
    std::vector<uint8_t>().swap(bytes);
    if (refuse && decoded.FellBackToRaw()) {
        ++refusedLoads_;
        const std::string text = Text(msg::NotValidIntelHEXFile, path.c_str(), decoded.problem.line,
                                        Translate(HexFaultMessage(decoded.problem.fault)));
        lastRefusedLoad_ = text;
        reporter_.Log(text);
        ui.UpdateControls();
        reporter_.Error(text);
        return ImageRead::Refused;
    }
    if (decoded.hexStatus == HexStatus::Error)
        reporter_.Error(Translate(msg::ErrorInHEXFile));
    if (decoded.FellBackToRaw() && hexText) {
        // The text of a broken HEX file must not be programmed unnoticed.
        const std::string notice =
            Text(msg::NotValidIntelHEX, path.c_str(), static_cast<int>(decoded.image.size()));
        reporter_.Log(notice);
        ui.ShowBox(notice, Translate(msg::ProgramTitle), BoxIcon::Warning);
    }
    return ImageRead::Ok;
}

FileCommands::LoadOutcome FileCommands::LoadImageFile(MemoryBuffer& buffer, const std::string& path,
                                                      std::optional<BrokenHex> policy)
{
    UserInterface& ui_ = reporter_.Ui();
    // An empty name (a project's "Eeprom=" with nothing after it) means no
    // file, as "[Unspecified]" does.
    if (path.empty() || path == kUnspecified) {
        buffer.CloseBuffer();
        return LoadOutcome::Read;
    }
    buffer.NoteLoadAttempt(path);
    DecodedImage decoded;
    switch (ReadImageFile(path, policy.value_or(brokenHex_), decoded)) {
    case ImageRead::Ok:
        break;
    case ImageRead::NoMemory:
        return LoadOutcome::NoMemory;
    case ImageRead::NotDecoded:
        ui_.UpdateControls();
        reporter_.Error(Translate(msg::CannotLoadFile));
        return LoadOutcome::NotRead;
    case ImageRead::CannotOpen:
    case ImageRead::Refused:
        return LoadOutcome::NotRead;
    }

    buffer.CloseBuffer();
    buffer.SetContents(std::move(decoded.image), Loaded);
    if (!buffer.IsEeprom())
        buffer.PadToWord();
    buffer.SetFileName(path);
    buffer.ClearModified();
    buffer.SetAllStates(Loaded);
    ui_.UpdateControls();
    return LoadOutcome::Read;
}

bool FileCommands::LoadFile(MemoryBuffer& buffer, const std::string& path)
{
    return LoadImageFile(buffer, path) != LoadOutcome::NoMemory;
}

bool FileCommands::LoadFileAt(MemoryBuffer& buffer, const std::string& path)
{
    UserInterface& ui_ = reporter_.Ui();
    if (!buffer.HasData())
        return false;
    if (path == kUnspecified) {
        buffer.CloseBuffer();
        return true;
    }
    DecodedImage decoded;
    switch (ReadImageFile(path, brokenHex_, decoded)) {
    case ImageRead::Ok:
        break;
    case ImageRead::CannotOpen:
        return true;
    case ImageRead::NoMemory:
    case ImageRead::Refused:
        return false;
    case ImageRead::NotDecoded:
        reporter_.Error(Translate(msg::CannotLoadFile));
        return false;
    }

    const std::optional<long long> start = ui_.AskLoadAddress(buffer.Length());
    const long long fileLength = static_cast<long long>(decoded.image.size());
    // A negative start would write before the image; a start that pushes the end
    // past what a length can count cannot be held either.
    if (!start || *start < 0 || *start + fileLength > INT32_MAX) {
        reporter_.Error(Translate(msg::CannotLoadFile));
        return false;
    }
    if (*start < buffer.Length() && !reporter_.Ask(Translate(msg::WarningFileOverlap))) {
        reporter_.Error(Translate(msg::CannotLoadFile));
        return false;
    }

    const size_t newLength =
        static_cast<size_t>(std::max<long long>(buffer.Length(), *start + fileLength));
    std::vector<uint8_t> merged;
    try {
        merged.reserve(newLength + 1);  // room for the pad byte
        merged.assign(buffer.Bytes().begin(), buffer.Bytes().end());
        merged.resize(newLength, 0xFF);
    } catch (const std::bad_alloc&) {
        reporter_.Error(Translate(msg::NotEnoughMemory));
        return false;
    }
    std::copy(decoded.image.begin(), decoded.image.end(),
              merged.begin() + static_cast<std::ptrdiff_t>(*start));

    buffer.SetContents(std::move(merged), Loaded);
    if (!buffer.IsEeprom())
        buffer.PadToWord();
    // No file holds the merged image: it stays marked, so a later Save does not
    // silently overwrite the merged file with the combination.
    buffer.SetFileName(path);
    buffer.SetCaption({});
    buffer.MarkModified();
    buffer.SetAllStates(Loaded);
    return true;
}

bool FileCommands::SaveFile(MemoryBuffer& buffer, const std::string& path,
                            std::optional<bool> hexFormat)
{
    FileReplacement file;
    if (!file.Open(path)) {
        reporter_.Error(Translate(msg::CannotSaveFile));
        return false;
    }

    bool hex = hexFormat.value_or(false);
    switch (hexFormat ? ImageKind::Other : KindOfPath(path)) {
    case ImageKind::Binary:
        hex = false;
        break;
    case ImageKind::IntelHex:
        hex = true;
        break;
    case ImageKind::Other:
        if (!hexFormat)
            hex = reporter_.Ask(Text(msg::SaveInIntelHEX, path.c_str()));
        break;
    }

    const size_t length = buffer.Bytes().size();
    bool ok = true;
    try {
        if (hex) {
            std::string text;
            WriteIntelHex(buffer.Bytes().data(), length, text);
            ok = file.Write(text);
        } else {
            ok = file.Write(buffer.Bytes().data(), length);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok || !file.Commit()) {
        reporter_.Error(Translate(msg::CannotSaveFile));
        return false;
    }

    buffer.ClearModified();
    buffer.SetAllStates(Saved);
    return true;
}

bool FileCommands::SaveFileAs(MemoryBuffer& buffer)
{
    UserInterface& ui_ = reporter_.Ui();
    if (!buffer.HasData())
        return false;
    const std::optional<std::string> name =
        ui_.AskFileName(FileRequest::SaveImage, buffer.IsEeprom(), "Untitled");
    if (!name)
        return false;
    // The new name is kept only when the file was written: a buffer must not be
    // named after a file that does not hold it (a Reload would lose the data).
    const std::string oldName = buffer.FileName();
    buffer.SetFileName(*name);
    if (!SaveFile(buffer, *name)) {
        buffer.SetFileName(oldName);
        return false;
    }
    // The contents are that file's now.
    buffer.SetCaption({});
    return true;
}

bool FileCommands::ReloadBuffer(MemoryBuffer& buffer)
{
    if (IsUnspecified(buffer.FileName())) {
        buffer.CloseBuffer();
        return true;
    }
    const std::string name = buffer.FileName();
    buffer.CloseBuffer();
    return LoadImageFile(buffer, name) == LoadOutcome::Read;
}

void FileCommands::CloseBuffer(MemoryBuffer& buffer)
{
    buffer.CloseBuffer();
}

void FileCommands::ReportLength(MemoryBuffer& buffer)
{
    ReportBufferLength(reporter_, buffer);
}

void ReportBufferLength(Reporter& reporter, const MemoryBuffer& buffer)
{
    const int length = buffer.HasData() ? buffer.Length() : 0;
    reporter.Status(Text(buffer.IsEeprom() ? msg::EepromLength0xBytes : msg::FlashLength0xBytes, length, length,
                      static_cast<unsigned>(buffer.Checksum())));
}

Result FileCommands::Load(bool eeprom)
{
    MemoryBuffer& buffer = bench_.Buffer(eeprom);
    const std::optional<std::string> name =
        reporter_.Ui().AskFileName(FileRequest::OpenImage, eeprom, "Untitled");
    if (!name)
        return Result::Cancel();
    if (!LoadFile(buffer, *name))
        return Result::Failure(FailureClass::File);
    ReportLength(buffer);
    return Result::Success();
}

Result FileCommands::LoadAt(bool eeprom)
{
    MemoryBuffer& buffer = bench_.Buffer(eeprom);
    const std::optional<std::string> name =
        reporter_.Ui().AskFileName(FileRequest::OpenImage, eeprom, "Untitled");
    if (!name)
        return Result::Cancel();
    if (!LoadFileAt(buffer, *name))
        return Result::Failure(FailureClass::File);
    ReportLength(buffer);
    return Result::Success();
}

Result FileCommands::Reload(bool eeprom)
{
    MemoryBuffer& buffer = bench_.Buffer(eeprom);
    if (!ReloadBuffer(buffer))
        return Result::Failure(FailureClass::File);
    ReportLength(buffer);
    return Result::Success();
}

Result FileCommands::Save(bool eeprom)
{
    MemoryBuffer& buffer = bench_.Buffer(eeprom);
    bool saved = true;
    if (buffer.HasData()) {
        if (!buffer.SavesToItsFile())
            saved = SaveFileAs(buffer);
        else
            saved = SaveFile(buffer, buffer.FileName());
    }
    ReportLength(buffer);
    return saved ? Result::Success() : Result::Failure(FailureClass::File);
}

Result FileCommands::SaveAs(bool eeprom)
{
    MemoryBuffer& buffer = bench_.Buffer(eeprom);
    if (!SaveFileAs(buffer))
        return Result::Failure(FailureClass::File);
    ReportLength(buffer);
    return Result::Success();
}

Result FileCommands::Close(bool eeprom)
{
    CloseBuffer(bench_.Buffer(eeprom));
    reporter_.Ui().UpdateControls();
    return Result::Success();
}

}  // namespace zelko
