// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for project files as the program opens them: the project
// text, the image it names and the serial-number counter state beside it.
//
// The input is one flags byte, then the project file, the image file, the
// counters file and its copy, separated by the line "%%" ("\n%%\n"); a part
// that is not there is a file that does not exist. They are written to a
// scratch folder as "p.zk2", "image.hex" (also as "image.bin" and
// "image.eep", so the project may name any kind), "p.zk2.counters" and
// "p.zk2.counters.bak". The project is loaded as the
// window or zelko-cli loads it; then each buffer with a counter takes two
// serial numbers, as two chips would.
//
// Flags: bit 0 the answer to every question (the HEX checksum question), bit 1
// a run that nobody attends (broken HEX files refused instead of asked about).
//
// Besides "no crash, no leak, no undefined behaviour, no hang" it checks that
// the project names a real device and that the second chip never gets the
// first chip's number (nor a smaller one).
//
// A project may name any path; inputs naming the system's device, process and
// run-time trees are skipped, so a run never reads a terminal, a pipe or an
// endless device.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/Commands.h"
#include "core/app/UserInterface.h"
#include "core/buffers/CounterState.h"
#include "core/devices/DeviceTable.h"
#include "core/link/Clock.h"

namespace {

namespace fs = std::filesystem;
using namespace zelko;

class QuietUi : public UserInterface {
public:
    explicit QuietUi(bool answer) : answer_(answer) {}
    void ShowStatusLine(const std::string&) override {}
    void ShowBox(const std::string&, const std::string&, BoxIcon) override {}
    bool AskYesNo(const std::string&, const std::string&, BoxIcon, bool) override { return answer_; }
    bool AskOkCancel(const std::string&, const std::string&) override { return answer_; }

private:
    bool answer_;
};

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_project: %s\n", what);
    std::abort();
}

fs::path scratch;

void WriteFile(const fs::path& p, std::string_view text)
{
    std::ofstream(p, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A memory file system where there is one: the counter state is written
    // with fsync, which costs a disk many milliseconds per run.
    std::string name = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    name += "/fuzz_project.XXXXXX";
    if (!mkdtemp(name.data()))
        Fail("no scratch folder");
    scratch = name;
    SetSleeper([](int) {});
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(scratch, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const char* tree : {"/dev", "/proc", "/sys", "/run"})
        if (input.find(tree) != std::string_view::npos)
            return 0;

    std::vector<std::string_view> parts;
    constexpr std::string_view kSeparator = "\n%%\n";
    size_t from = 0;
    while (parts.size() < 3) {
        const size_t at = input.find(kSeparator, from);
        if (at == std::string_view::npos)
            break;
        parts.push_back(input.substr(from, at - from));
        from = at + kSeparator.size();
    }
    parts.push_back(input.substr(from));

    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(scratch, ec))
        fs::remove_all(entry.path(), ec);
    const fs::path project = scratch / "p.zk2";
    WriteFile(project, parts[0]);
    if (parts.size() > 1) {
        WriteFile(scratch / "image.hex", parts[1]);
        fs::create_hard_link(scratch / "image.hex", scratch / "image.bin", ec);
        fs::create_hard_link(scratch / "image.hex", scratch / "image.eep", ec);
    }
    if (parts.size() > 2)
        WriteFile(CounterStatePath(project.string()), parts[2]);
    if (parts.size() > 3)
        WriteFile(CounterCopyPath(project.string()), parts[3]);

    QuietUi ui((flags & 1) != 0);
    Commands c(ui);
    std::optional<FileCommands::UnattendedScope> unattended;
    if (flags & 2)
        unattended.emplace(c.Files());
    if (!c.Project().LoadProject(project.string()))
        return 0;
    const ProjectSettings& p = c.Bench().Project();
    if (p.DeviceIndex < 0 || p.DeviceIndex >= kDeviceCount)
        Fail("the project names no device of the table");

    for (const bool eeprom : {false, true}) {
        if (!(eeprom ? p.AutoIncrement : p.AutoIncrementFlash))
            continue;
        MemoryBuffer& b = c.Bench().Buffer(eeprom);
        const int32_t address = eeprom ? p.AutoIncAddress : p.AutoIncAddressFlash;
        const char* name = eeprom ? "EEPROM" : "Flash";
        const TakenNumber first = TakeSerialNumber(p.ProjectFile, name, b, address, 0);
        const TakenNumber second = TakeSerialNumber(p.ProjectFile, name, b, address, 0);
        if (first.ok && first.inImage && second.ok && second.inImage &&
            std::strtoull(second.number.c_str(), nullptr, 16) <=
                std::strtoull(first.number.c_str(), nullptr, 16))
            Fail("the second chip got a number not above the first chip's");
    }
    return 0;
}
