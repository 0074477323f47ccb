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
#include "core/text/Messages.h"
#include "core/app/Controller.h"
#include "core/buffers/ImageFile.h"

namespace zelko::cli {

void ApplyImageOptions(const CliOptions& options, Controller& controller)
{
    controller.Files().SetBrokenHex(options.raw ? FileCommands::BrokenHex::LoadRaw
                                                : FileCommands::BrokenHex::Refuse);
}

bool WriteImageToStandardOutput(const MemoryBuffer& buffer, std::optional<bool> hexFormat)
{
    const size_t length = std::min(buffer.Data.size(), static_cast<size_t>(std::max(buffer.Length, 0)));
    std::string text;
    if (hexFormat.value_or(true))
        WriteIntelHex(buffer.Data.data(), length, text);
    else
        text.assign(reinterpret_cast<const char*>(buffer.Data.data()), length);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        PrintError(Translate(msg::CannotWriteOutput));
        return false;
    }
    return true;
}

namespace {

int ImageInfo(CliOptions& options, const std::string& file)
{
    CliUi ui(options);
    Controller controller(ui);
    ApplyImageOptions(options, controller);
    MemoryBuffer& buffer = controller.Buffer(options.eeprom);
    if (!CheckReadableFile(file) || controller.LoadImageFile(buffer, file) != Controller::LoadOutcome::Read)
        return kExitFailed;
    controller.ReportLength(buffer);
    return kExitOk;
}

int ImageConvert(CliOptions& options, const std::string& in, const std::string& out)
{
    CliUi ui(options);
    Controller controller(ui);
    ApplyImageOptions(options, controller);
    // A conversion copies the image exactly: the Flash buffer's word padding
    // would add a byte to odd-length images, so the bytes pass through a
    // buffer that never pads, wired to the project like the real ones.
    const bool toStdout = out == "-";
    if (toStdout)
        SendStatusToStandardError(true);
    MemoryBuffer buffer(true);
    buffer.Project = &controller.projectSettings;
    buffer.Owner = controller.Buffer(options.eeprom).Owner;
    if (!CheckReadableFile(in) || controller.LoadImageFile(buffer, in) != Controller::LoadOutcome::Read)
        return kExitFailed;
    ui.saveTarget = out;
    if (toStdout ? !WriteImageToStandardOutput(buffer, options.hexFormat)
                 : !controller.SaveFile(buffer, out, options.hexFormat))
        return kExitFailed;
    controller.ShowStatus(Text(options.eeprom ? msg::EepromLength0xBytes : msg::FlashLength0xBytes, buffer.Length, buffer.Length,
                                 static_cast<unsigned>(buffer.Checksum())));
    return kExitOk;
}

int ImageCommand(CliOptions& options, const std::vector<std::string>& args)
{
    if (args.size() == 2 && args[0] == "info")
        return ImageInfo(options, args[1]);
    if (args.size() == 3 && args[0] == "convert")
        return ImageConvert(options, args[1], args[2]);
    return UsageError("image", Text(msg::BadArguments, "image"));
}

const CliCommandRegistrar kImage("image", msg::SummaryImage, msg::HelpImage, ImageCommand);

}  // namespace
}  // namespace zelko::cli
