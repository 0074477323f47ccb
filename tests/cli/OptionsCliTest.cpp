// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli's command line: the forms of options, help, suggestions, and the
// language of what it prints.
#include <gtest/gtest.h>

#include <string>

#include "core/text/Messages.h"
#include "support/TestSupport.h"
#include "CliTestSupport.h"

namespace zelko::test {
namespace {

// The same request written every way the command line allows gives the same
// result: options before or after the command, --opt=value, --opt value,
// avrdude's letters, grouped letters, the speed as a bit rate or its index.
TEST(OptionsCli, OneRequestManyForms)
{
    // Every form must give exactly this stdout, exit status 0 and an empty stderr.
    const std::string expected = "Reading signature\nSignature: 1E 95 14 - ATmega328/328P\n";
    // -yF shows grouped letters. --speed=1 is index 1 of the speed list (19200, 115200, ...), the
    // same 115200 that -b gives. The last form puts an option after the command.
    for (const char* args : {
             "--port sim:ATmega328/328P --device ATmega328P signature",
             "signature --port=sim:ATmega328/328P --device=m328p",
             "-P sim:ATmega328/328P -p m328p signature",
             "-Psim:ATmega328/328P -pm328p signature",
             "-P sim:ATmega328/328P -p m328p -b 115200 signature",
             "-P sim:ATmega328/328P -p m328p --speed=1 signature",
             "-yF -P sim:ATmega328/328P signature -p m328p",
         }) {
        // Labels any failure in this iteration with the argument string being tested.
        SCOPED_TRACE(args);
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
    }
}

// Usage errors exit with 2 and print nothing to stdout. Only the start of stderr is compared, so
// more lines may follow.
TEST(OptionsCli, MistakesAreUsageErrorsThatSayWhat)
{
    struct Case {
        const char* args;
        const char* err;  // the first line of stderr
    };
    // Near misses such as "progam" and "--prot" get a suggestion, while "frobnicate" and "-Z" get
    // none. 9600 is not among the listed rates or indices.
    const Case cases[] = {
        {"progam flash x.hex", "zelko-cli: error: unknown command 'progam'; did you mean 'program'?"},
        {"sigature", "zelko-cli: error: unknown command 'sigature'; did you mean 'signature'?"},
        {"frobnicate", "zelko-cli: error: unknown command 'frobnicate'"},
        {"--prot 1 signature", "zelko-cli: error: unknown option '--prot'; did you mean '--port'?"},
        {"-Z signature", "zelko-cli: error: unknown option '-Z'"},
        {"--speed 9600 signature", "zelko-cli: error: '9600' is not a speed: give 19200, 115200, 230400, "
                                   "460800 or 921600 (bit/s), or the index 0 to 4"},
        {"--speed", "zelko-cli: error: option '--speed' needs a value"},
        {"--force=yes erase", "zelko-cli: error: option '--force' takes no value"},
        {"--lang de devices", "zelko-cli: error: 'de' is not a language: give en or ru"},
        {"--port 1,,2 autoprogram x", "zelko-cli: error: '1,,2' is not a list of ports"},
        {"--port 1,2 signature", "zelko-cli: error: this command works with one board"},
        {"--port 900 signature", "zelko-cli: error: port number 900 is out of range"},
        {"--log l.csv --port sim signature", "zelko-cli: error: --log is for autoprogram"},
        {"--port sim program flash", "zelko-cli: error: wrong arguments for program"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args);
        const CliResult r = RunCli(k.args);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        // substr of the expected length makes this a prefix comparison.
        EXPECT_EQ(r.err.substr(0, std::string(k.err).size()), k.err) << r.err;
    }
}

// Each command must appear in the general help and have its own help page, and "COMMAND --help"
// must print that same page.
TEST(OptionsCli, HelpForEachCommand)
{
    const CliResult general = RunCli("--help");
    EXPECT_EQ(general.status, 0);
    for (const char* command : {"devices", "ports", "signature", "calibration", "info", "erase", "blank",
                                "program", "read", "verify", "fuses", "autoprogram", "image",
                                "update-firmware", "help"}) {
        SCOPED_TRACE(command);
        // The two-space indent and trailing space match a command's own help line. That keeps
        // "program" from matching inside "autoprogram".
        EXPECT_TRUE(Has(general.out, std::string("\n  ") + command + " ")) << general.out;
        const CliResult help = RunCli(std::string("help ") + command);
        EXPECT_EQ(help.status, 0);
        // A page only needs to name the program and the command.
        EXPECT_TRUE(Has(help.out, std::string("zelko-cli ")) && Has(help.out, command)) << help.out;
        // COMMAND --help says the same, and does nothing else.
        const CliResult own = RunCli(std::string(command) + " --help");
        EXPECT_EQ(own.status, 0);
        EXPECT_EQ(own.out, help.out);
    }
    const CliResult program = RunCli("help program");
    // The program page lists the long option together with its avrdude letter.
    EXPECT_TRUE(Has(program.out, "--no-erase (-D)")) << program.out;
    // Help for an unknown command is a usage error.
    EXPECT_EQ(RunCli("help nosuch").status, 2);
}

// The language: --lang, else the settings' choice, else the environment.
TEST(OptionsCli, RussianFromTheEnvironmentOrLang)
{
    // The simulated chip is an ATmega328P while ATmega8 is requested, so erase fails with status 4
    // after printing the signature it read.
    const std::string wrong = "--port sim:ATmega328/328P --device ATmega8 erase";
    struct Case {
        std::string args;
        std::string env;
        bool russian;
    };
    // LANGUAGE outranks LANG and LC_ALL is honoured. --lang outranks the environment in both
    // directions. An unsupported locale such as de falls back to English.
    const Case cases[] = {
        {wrong, "LANG=ru_RU.UTF-8", true},
        {wrong, "LANGUAGE=ru LANG=en_US.UTF-8", true},
        {wrong, "LC_ALL=ru_RU.UTF-8", true},
        {"--lang en " + wrong, "LANG=ru_RU.UTF-8", false},
        {"--lang ru " + wrong, "LANG=C.UTF-8", true},
        {wrong, "LANG=de_DE.UTF-8", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args + " with " + k.env);
        // The third argument supplies the environment variables for the run.
        const CliResult r = RunCli(k.args, {}, k.env);
        EXPECT_EQ(r.status, 4);
        if (k.russian) {
            EXPECT_EQ(r.out, "Чтение сигнатуры\nСигнатура 1E 95 14 - ATmega328/328P\n");
            EXPECT_TRUE(Has(r.err, "zelko-cli: ошибка: sim:ATmega328/328P: сигнатура микросхемы 1E 95 14 "
                                   "(ATmega328/328P) не совпадает с сигнатурой ATmega8/8A (1E 93 07). "
                                   "Ничего не записано;"))
                << r.err;
        } else {
            EXPECT_TRUE(Has(r.err, "zelko-cli: error: sim:ATmega328/328P: the chip's signature")) << r.err;
        }
    }
    // Help and errors of the command line too.
    const CliResult help = RunCli("--help", {}, "LANG=ru_RU.UTF-8");
    EXPECT_EQ(help.out.substr(0, std::string("Использование:").size()), "Использование:");
    EXPECT_FALSE(Has(help.out, "Usage")) << help.out;
    // The system's reason for a failed open is Russian too.
    const CliResult missing = RunCli("--lang ru --port /dev/ttyUSB97 signature");
    EXPECT_EQ(missing.status, 3);
    EXPECT_TRUE(Has(missing.err, "zelko-cli: ошибка: Не удаётся открыть /dev/ttyUSB97: Нет такого файла или каталога"))
        << missing.err;
    // Unknown-command suggestions are translated too.
    const CliResult typo = RunCli("--lang ru progam");
    EXPECT_TRUE(Has(typo.err, "zelko-cli: ошибка: неизвестная команда 'progam'; может быть, 'program'?"))
        << typo.err;
}

}  // namespace
}  // namespace zelko::test
