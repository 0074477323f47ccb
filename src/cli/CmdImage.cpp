// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli image: inspect and convert image files with the program's own
// reader and writer.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "cli/CommandRecord.h"
#include "core/text/Messages.h"
#include "core/commands/Commands.h"
#include "core/buffers/ImageFile.h"

namespace zelko::cli {

void ApplyImageOptions(const CliOptions& options, Commands& commands)
{
    commands.Files().SetBrokenHex(options.raw ? FileCommands::BrokenHex::LoadRaw
                                                : FileCommands::BrokenHex::Refuse);
}

bool WriteImageToStandardOutput(const MemoryBuffer& buffer, std::optional<bool> hexFormat)
{
    const size_t length = buffer.Bytes().size();
    std::string text;
    if (hexFormat.value_or(true))
        WriteIntelHex(buffer.Bytes().data(), length, text);
    else
        text.assign(reinterpret_cast<const char*>(buffer.Bytes().data()), length);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        NoteFailure(FailureClass::File);
        PrintError(Translate(msg::CannotWriteOutput));
        return false;
    }
    return true;
}

namespace {

int ImageInfo(CliOptions& options, const std::string& file)
{
    CliUi ui(options);
    Commands commands(ui);
    ApplyImageOptions(options, commands);
    MemoryBuffer& buffer = commands.Bench().Buffer(options.eeprom);
    if (!CheckReadableFile(file) || commands.Files().LoadImageFile(buffer, file) != FileCommands::LoadOutcome::Read)
        return kExitFailed;
    commands.Files().ReportLength(buffer);
    return kExitOk;
}

int ImageConvert(CliOptions& options, const std::string& in, const std::string& out)
{
    CliUi ui(options);
    Commands commands(ui);
    ApplyImageOptions(options, commands);
    // A conversion copies the image exactly: the Flash buffer's word padding
    // would add a byte to odd-length images, so the bytes pass through a
    // buffer that never pads, wired to the project like the real ones.
    const bool toStdout = out == "-";
    if (toStdout)
        SendStatusToStandardError(true);
    MemoryBuffer buffer = commands.Bench().LooseBuffer();
    if (!CheckReadableFile(in) || commands.Files().LoadImageFile(buffer, in) != FileCommands::LoadOutcome::Read)
        return kExitFailed;
    ui.saveTarget = out;
    if (toStdout ? !WriteImageToStandardOutput(buffer, options.hexFormat)
                 : !commands.Files().SaveFile(buffer, out, options.hexFormat))
        return kExitFailed;
    commands.Messages().ShowStatus(Text(options.eeprom ? msg::EepromLength0xBytes : msg::FlashLength0xBytes, buffer.Length(), buffer.Length(),
                                 static_cast<unsigned>(buffer.Checksum())));
    return kExitOk;
}

int ImageCommand(CliOptions& options, const std::vector<std::string>& args)
{
    // The image commands touch no board: what fails is a file.
    int status = kExitUsage;
    if (args.size() == 2 && args[0] == "info")
        status = ImageInfo(options, args[1]);
    else if (args.size() == 3 && args[0] == "convert")
        status = ImageConvert(options, args[1], args[2]);
    else
        return UsageError("image", Text(msg::BadArguments, "image"));
    if (status == kExitFailed)
        NoteFailure(FailureClass::File);
    return status;
}

const CliCommandRegistrar kImage("image", msg::SummaryImage, msg::HelpImage, ImageCommand);

}  // namespace
}  // namespace zelko::cli
