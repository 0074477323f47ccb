// SPDX-License-Identifier: GPL-3.0-or-later
// The texts zelko-cli prints itself, ids 2100 to 2299 (names in
// core/text/MessageIds.h). Same rules as the other rows: both columns carry the same
// printf conversions in the same order, and the same line breaks.
#include <iterator>

#include "core/text/Messages.h"

namespace zelko {
namespace {

// Each row holds an id and the same text in English and in Russian. Both columns carry the same
// printf conversions in the same order, as in 2102, where each has two %lld. The rows are not in
// id order: 2280 to 2282 follow 2222, 2295 follows 2236, and 2235 comes before 2234. Some ids in
// the range, such as 2185 and 2186, have no row. Multi-line help texts are built from adjacent
// string literals that the compiler joins, and their line breaks match between the columns.
const CatalogueRow kCliRows[] = {
    // Output conventions.
    {2100, "zelko-cli: error: %s", "zelko-cli: ошибка: %s"},
    {2101, "zelko-cli: warning: %s", "zelko-cli: предупреждение: %s"},
    {2102, "%lld/%lld bytes", "%lld/%lld байт"},
    {2103, "[y/N]", "[д/Н]"},
    {2104, "yes", "да"},
    {2105, "y", "д"},
    {2106, "(answered yes: --yes)", "(ответ «да»: --yes)"},
    {2107, "%s: answered no, as nobody can answer here (standard input is not a terminal); --yes answers yes",
     "%s: ответ «нет», так как ответить некому (стандартный ввод не терминал); --yes отвечает «да»"},

    // The command line.
    {2110, "Try 'zelko-cli --help' for more information.",
     "Подробнее: 'zelko-cli --help'."},
    {2111, "Try 'zelko-cli help %s' for its usage.",
     "Как пользоваться: 'zelko-cli help %s'."},
    {2112, "unknown option '%s'", "неизвестный параметр '%s'"},
    {2113, "unknown option '%s'; did you mean '%s'?", "неизвестный параметр '%s'; может быть, '%s'?"},
    {2114, "option '%s' needs a value", "параметру '%s' нужно значение"},
    {2115, "option '%s' takes no value", "параметр '%s' не принимает значения"},
    {2116, "'%s' is not a speed: give 19200, 115200, 230400, 460800 or 921600 (bit/s), or the index 0 to 4",
     "'%s' не является скоростью: укажите 19200, 115200, 230400, 460800 или 921600 (бит/с) либо номер от 0 до 4"},
    {2117, "'%s' is not a language: give en or ru", "'%s' не является языком: укажите en или ru"},
    {2118, "'%s' is not a list of ports: give numbers, device paths or sim names separated by commas",
     "'%s' не является списком портов: укажите номера, пути к устройствам или имена sim через запятую"},
    {2119, "unknown command '%s'", "неизвестная команда '%s'"},
    {2120, "unknown command '%s'; did you mean '%s'?", "неизвестная команда '%s'; может быть, '%s'?"},
    {2121, "too many arguments for %s", "слишком много аргументов для %s"},
    {2122, "%s takes no arguments", "команда %s не принимает аргументов"},
    {2123, "unknown device '%s' (see 'zelko-cli devices')",
     "неизвестная микросхема '%s' (см. 'zelko-cli devices')"},
    {2124, "unknown device '%s'; did you mean: %s?", "неизвестная микросхема '%s'; может быть: %s?"},
    {2125, "the name '%s' fits several devices: %s; give one of them",
     "имени '%s' соответствуют несколько микросхем: %s; укажите одну из них"},
    {2126, "no programmer port: give --port (a number of 'zelko-cli ports', a device path or sim), or set Connect/COM in the settings",
     "не задан порт программатора: укажите --port (номер из 'zelko-cli ports', путь к устройству или sim) или задайте Connect/COM в настройках"},
    {2127, "port number %s is out of range: ports are numbered 1 to %d",
     "номер порта %s вне диапазона: порты нумеруются от 1 до %d"},
    {2128, "this command works with one board: give one --port (several ports are for autoprogram)",
     "эта команда работает с одним программатором: укажите один --port (несколько портов нужны для autoprogram)"},
    {2129, "wrong arguments for %s", "неверные аргументы команды %s"},
    {2130, "port %d", "порт %d"},
    {2131, "port %d (%s)", "порт %d (%s)"},
    {2132, "Device: %s (from the chip's signature %s)", "Микросхема: %s (по сигнатуре %s)"},
    {2133, "%s: the chip is locked (signature 00 01 02) and cannot tell which device it is; give --device and erase it",
     "%s: микросхема заблокирована (сигнатура 00 01 02) и не сообщает, что она такое; укажите --device и сотрите её"},
    {2134, "%s: the chip answers the signature %s, which is no device of the table (no chip, a loose contact or a chip not supported)",
     "%s: микросхема отвечает сигнатурой %s, которой нет в таблице (нет микросхемы, плохой контакт или микросхема не поддерживается)"},
    {2135, "%s: the chip is locked (signature 00 01 02), so it cannot be checked to be %s; erase it first.",
     "%s: микросхема заблокирована (сигнатура 00 01 02), и проверить, что это %s, нельзя; сначала сотрите её."},
    {2136, "%s: the chip's signature %s (%s) is not that of %s (%s).",
     "%s: сигнатура микросхемы %s (%s) не совпадает с сигнатурой %s (%s)."},
    {2137, "Going on (--force).", "Продолжаю (--force)."},
    {2138, "Nothing was written; --force goes on anyway.",
     "Ничего не записано; с --force работа продолжится несмотря на это."},
    {2139, "autoprogram takes the device and the job from its project file: give neither --device nor --project",
     "autoprogram берёт микросхему и задание из файла проекта: не указывайте ни --device, ни --project"},

    // Help.
    {2140,
     "Usage: zelko-cli [OPTIONS] COMMAND [ARGUMENTS]\n"
     "       zelko-cli [OPTIONS] -U MEMORY:OP:FILE[:FORMAT] ... [-e]\n"
     "       zelko-cli help COMMAND\n"
     "\n"
     "Drives a ZI1 programmer board on a serial port to program Atmel AVR and\n"
     "AT89S microcontrollers. Options may stand anywhere on the line, written\n"
     "--option=value or --option value.\n"
     "\n"
     "Options:\n"
     "  -P, --port PORT      the programmer's port: its number (see 'zelko-cli\n"
     "                       ports'), a device path, or sim[:DEVICE] for the\n"
     "                       simulator; autoprogram takes several: 1,2,3\n"
     "  -p, --device NAME    the chip: a name of 'zelko-cli devices', a variant\n"
     "                       (ATmega328P) or a short name (m328p); 'auto', the\n"
     "                       default without a project, reads it from the chip\n"
     "  -b, --speed RATE     line speed: 19200, 115200, 230400, 460800 or 921600\n"
     "                       bit/s, or its index 0 to 4\n"
     "      --project FILE   take the device and the job's settings from a project\n"
     "      --log FILE       append one CSV line per chip to this production log\n"
     "      --operator NAME, --lot TEXT  the operator and lot columns of its lines\n"
     "      --dry-run        autoprogram: check the chip, images and fuses, write nothing\n"
     "      --loop           autoprogram as a station: chip after chip until Ctrl-C\n"
     "      --count N        with --loop: stop after N chips\n"
     "  -F, --force          go on although the chip's signature differs\n"
     "      --unsafe-fuses   write lock/fuse bits that can lock a serial\n"
     "                       programmer out of the chip (SPIEN, DWEN, RSTDISBL,\n"
     "                       the clock source, the table's recommendations)\n"
     "  -U MEMORY:OP:FILE[:FORMAT]  as avrdude, in one board session, in the order\n"
     "                       given: MEMORY flash, eeprom, lfuse, hfuse, efuse, lock,\n"
     "                       signature, calibration; OP r, w or v; FORMAT a (auto),\n"
     "                       i (Intel HEX), r (raw), m (immediate: the value is\n"
     "                       FILE), h, d, o, b (values read, as text); e.g.\n"
     "                       -U flash:w:app.hex -U lfuse:w:0xE2:m -U flash:r:-:i\n"
     "  -e                   erase the chip before the -U operations (a Flash\n"
     "                       write erases it anyway unless -D is given)\n"
     "  -c NAME, -B PERIOD   accepted for avrdude's makefiles and ignored\n"
     "  -D, --no-erase       do not erase the chip before programming Flash\n"
     "  -V, --no-verify      do not verify what was programmed\n"
     "  -y, --yes            answer every question with yes\n"
     "  -q, --quiet          print errors only\n"
     "  -v, --verbose        also print each step of the session\n"
     "      --hex, --bin     the file format for read and image convert\n"
     "      --raw            read a broken HEX file as raw bytes\n"
     "      --eeprom         image works on the EEPROM buffer\n"
     "      --lang en|ru     the language of the messages\n"
     "  -h, --help           this text; COMMAND --help shows the command's own\n"
     "      --version        the program's version\n"
     "      --json           print one JSON object for the command on standard\n"
     "                       output (one per board of a gang run); every other\n"
     "                       line goes to standard error\n"
     "\n"
     "Commands:",
     "Использование: zelko-cli [ПАРАМЕТРЫ] КОМАНДА [АРГУМЕНТЫ]\n"
     "               zelko-cli [ПАРАМЕТРЫ] -U ПАМЯТЬ:ОП:ФАЙЛ[:ФОРМАТ] ... [-e]\n"
     "               zelko-cli help КОМАНДА\n"
     "\n"
     "Управляет программатором ZI1 на последовательном порту и программирует\n"
     "микроконтроллеры Atmel AVR и AT89S. Параметры можно ставить в любом месте\n"
     "строки, в виде --параметр=значение или --параметр значение.\n"
     "\n"
     "Параметры:\n"
     "  -P, --port ПОРТ      порт программатора: его номер (см. 'zelko-cli\n"
     "                       ports'), путь к устройству или sim[:МИКРОСХЕМА]\n"
     "                       для симулятора; autoprogram принимает несколько: 1,2,3\n"
     "  -p, --device ИМЯ     микросхема: имя из 'zelko-cli devices', вариант\n"
     "                       (ATmega328P) или краткое имя (m328p); 'auto' (по\n"
     "                       умолчанию без проекта) определяет её по сигнатуре\n"
     "  -b, --speed СКОРОСТЬ скорость линии: 19200, 115200, 230400, 460800 или\n"
     "                       921600 бит/с либо её номер от 0 до 4\n"
     "      --project ФАЙЛ   взять микросхему и настройки задания из проекта\n"
     "      --log ФАЙЛ       дописывать в этот журнал производства строку CSV на чип\n"
     "      --operator ИМЯ, --lot ТЕКСТ  столбцы оператора и партии в его строках\n"
     "      --dry-run        autoprogram: проверить микросхему, образы и fuse, ничего не записывать\n"
     "      --loop           autoprogram как станция: микросхема за микросхемой до Ctrl-C\n"
     "      --count N        с --loop: остановиться после N микросхем\n"
     "  -F, --force          продолжать, даже если сигнатура не совпадает\n"
     "      --unsafe-fuses   записывать lock/fuse биты, способные закрыть\n"
     "                       микросхему для последовательного программатора\n"
     "                       (SPIEN, DWEN, RSTDISBL, источник тактов, рекомендации)\n"
     "  -U ПАМЯТЬ:ОП:ФАЙЛ[:ФОРМАТ]  как в avrdude, за один сеанс, в заданном\n"
     "                       порядке: ПАМЯТЬ flash, eeprom, lfuse, hfuse, efuse, lock,\n"
     "                       signature, calibration; ОП r, w или v; ФОРМАТ a (авто),\n"
     "                       i (Intel HEX), r (двоичный), m (значение в самой\n"
     "                       строке), h, d, o, b (прочитанные значения текстом);\n"
     "                       например -U flash:w:app.hex -U lfuse:w:0xE2:m\n"
     "  -e                   стереть микросхему перед операциями -U (запись Flash\n"
     "                       стирает её и так, если не указан -D)\n"
     "  -c ИМЯ, -B ПЕРИОД    принимаются ради makefile для avrdude и не действуют\n"
     "  -D, --no-erase       не стирать микросхему перед записью Flash\n"
     "  -V, --no-verify      не проверять записанное\n"
     "  -y, --yes            отвечать «да» на все вопросы\n"
     "  -q, --quiet          выводить только ошибки\n"
     "  -v, --verbose        выводить также каждый шаг сеанса\n"
     "      --hex, --bin     формат файла для read и image convert\n"
     "      --raw            читать испорченный файл HEX как байты\n"
     "      --eeprom         image работает с буфером EEPROM\n"
     "      --lang en|ru     язык сообщений\n"
     "  -h, --help           этот текст; КОМАНДА --help показывает справку команды\n"
     "      --version        версия программы\n"
     "      --json           вывести в стандартный вывод один объект JSON на\n"
     "                       команду (по одному на плату при групповом запуске);\n"
     "                       все остальные строки идут в поток ошибок\n"
     "\n"
     "Команды:"},
    {2141,
     "Results and status lines go to standard output, errors and warnings to\n"
     "standard error. The exit status tells how the command ended:\n"
     "  0  done: the chip is in the state the command promises\n"
     "  1  failed (for a reason none of the classes below names)\n"
     "  2  a mistake on the command line; nothing was done\n"
     "  3  no port given, the port cannot be opened, or no board answers\n"
     "  4  the chip is not the device named, none answers, or it is locked\n"
     "  5  a verify found the chip different\n"
     "  6  a file could not be read or written\n"
     "  7  cancelled: Ctrl-C, a stop signal, or a question answered No",
     "Результаты и строки состояния идут в стандартный вывод, ошибки и\n"
     "предупреждения в поток ошибок. Код возврата говорит, чем кончилась команда:\n"
     "  0  выполнена: микросхема в том состоянии, которое обещает команда\n"
     "  1  неудача (по причине, которой нет среди классов ниже)\n"
     "  2  ошибка в командной строке; ничего не сделано\n"
     "  3  порт не задан, не открывается или программатор не отвечает\n"
     "  4  микросхема не та, что указана, не отвечает или заблокирована\n"
     "  5  сравнение нашло отличия в микросхеме\n"
     "  6  файл не удалось прочитать или записать\n"
     "  7  отменено: Ctrl-C, сигнал остановки или ответ «нет» на вопрос"},
    {2142, "  help [COMMAND]         show this text, or the usage of a command",
     "  help [КОМАНДА]         показать этот текст или справку по команде"},
    {2143,
     "Usage: zelko-cli help [COMMAND]\n"
     "\n"
     "Shows the list of options and commands, or the usage of one command\n"
     "(the same as 'zelko-cli COMMAND --help').",
     "Использование: zelko-cli help [КОМАНДА]\n"
     "\n"
     "Показывает список параметров и команд или справку по одной команде\n"
     "(то же, что 'zelko-cli КОМАНДА --help')."},
    {2144, "  devices                list the supported devices",
     "  devices                список поддерживаемых микросхем"},
    {2145,
     "Usage: zelko-cli devices\n"
     "\n"
     "Lists the supported devices, one tab-separated line each: index, group,\n"
     "name, signature A, signature B, Flash bytes, EEPROM bytes, page words,\n"
     "calibration bytes, device number, lock/fuse table. --device takes the\n"
     "name, one of the variants it stands for (ATmega328P for ATmega328/328P)\n"
     "or a short name (m328p, t13, 89s52).",
     "Использование: zelko-cli devices\n"
     "\n"
     "Выводит поддерживаемые микросхемы, по строке на каждую, поля через\n"
     "табуляцию: номер, группа, имя, сигнатура A, сигнатура B, байты Flash,\n"
     "байты EEPROM, слов в странице, калибровочных байт, номер, таблица битов.\n"
     "--device принимает имя, любой из его вариантов (ATmega328P для\n"
     "ATmega328/328P) или краткое имя (m328p, t13, 89s52)."},
    {2146, "  ports                  list the serial ports and who may use them",
     "  ports                  список последовательных портов и доступа к ним"},
    {2147,
     "Usage: zelko-cli ports\n"
     "\n"
     "Lists the serial devices present with the port number each is reached by,\n"
     "the /dev/serial/by-id name, the USB vendor, product and serial number, and\n"
     "whether this user may open it (if not: the group to join) or whether\n"
     "another program holds it. No port is opened.",
     "Использование: zelko-cli ports\n"
     "\n"
     "Выводит имеющиеся последовательные устройства с номерами портов, имена в\n"
     "/dev/serial/by-id, производителя, изделие и серийный номер USB, а также\n"
     "может ли пользователь открыть порт (если нет, в какую группу вступить) и\n"
     "не занят ли он другой программой. Порты не открываются."},
    {2148, "  signature              read the chip's signature",
     "  signature              прочитать сигнатуру микросхемы"},
    {2149,
     "Usage: zelko-cli [--device NAME] signature\n"
     "\n"
     "Reads the chip's signature and names the device it belongs to. Exits 0\n"
     "only when the chip is a device of the table (and the one --device names,\n"
     "when given); the bytes are printed either way.",
     "Использование: zelko-cli [--device ИМЯ] signature\n"
     "\n"
     "Читает сигнатуру микросхемы и называет микросхему. Возвращает 0, только\n"
     "если микросхема есть в таблице (и совпадает с --device, если он задан);\n"
     "байты выводятся в любом случае."},
    {2150, "  calibration            read the chip's oscillator calibration bytes",
     "  calibration            прочитать калибровочные байты генератора"},
    {2151,
     "Usage: zelko-cli [--device NAME] calibration\n"
     "\n"
     "Reads the chip's oscillator calibration bytes.",
     "Использование: zelko-cli [--device ИМЯ] calibration\n"
     "\n"
     "Читает калибровочные байты генератора микросхемы."},
    {2152, "  info                   show the programmer board's name and serial number",
     "  info                   показать имя и серийный номер программатора"},
    {2153,
     "Usage: zelko-cli info\n"
     "\n"
     "Shows the programmer board's name and serial number.",
     "Использование: zelko-cli info\n"
     "\n"
     "Показывает имя и серийный номер программатора."},
    {2154, "  erase                  erase the chip",
     "  erase                  стереть микросхему"},
    {2155,
     "Usage: zelko-cli [--device NAME] [--force] erase\n"
     "\n"
     "Checks that the chip is the device, erases it and reads its signature\n"
     "again. A chip of another device stops the command unless --force.",
     "Использование: zelko-cli [--device ИМЯ] [--force] erase\n"
     "\n"
     "Проверяет, что микросхема та, стирает её и снова читает сигнатуру.\n"
     "Микросхема другого типа останавливает команду, если не задан --force."},
    {2156, "  blank [flash|eeprom]   check that the chip's Flash (or EEPROM) is erased",
     "  blank [flash|eeprom]   проверить, что Flash (или EEPROM) микросхемы стёрта"},
    {2157,
     "Usage: zelko-cli [--device NAME] blank [flash|eeprom]\n"
     "\n"
     "Checks that the chip's Flash (or its EEPROM) is erased; exits 1 when it\n"
     "holds data, and names the first byte that is not 0xFF.",
     "Использование: zelko-cli [--device ИМЯ] blank [flash|eeprom]\n"
     "\n"
     "Проверяет, что Flash (или EEPROM) микросхемы стёрта; возвращает 1, если в\n"
     "ней есть данные, и называет первый байт, отличный от 0xFF."},
    {2158, "  program flash|eeprom FILE  write an image into the chip, then verify",
     "  program flash|eeprom ФАЙЛ  записать образ в микросхему и проверить"},
    {2159,
     "Usage: zelko-cli [--device NAME] [-D] [-V] [--force] program flash|eeprom FILE\n"
     "\n"
     "Writes an image (Intel HEX .hex/.eep or raw .bin) into the chip. Before\n"
     "anything is written the chip's signature must be the device's (--force\n"
     "goes on anyway). Flash is erased first unless --no-erase (-D); both\n"
     "memories are verified after unless --no-verify (-V). Exits 0 only when\n"
     "the chip holds the image.",
     "Использование: zelko-cli [--device ИМЯ] [-D] [-V] [--force] program flash|eeprom ФАЙЛ\n"
     "\n"
     "Записывает образ (Intel HEX .hex/.eep или двоичный .bin) в микросхему.\n"
     "До записи сигнатура микросхемы должна совпасть с выбранной (--force\n"
     "продолжает в любом случае). Flash сначала стирается, если не задан\n"
     "--no-erase (-D); обе памяти затем проверяются, если не задан --no-verify\n"
     "(-V). Возвращает 0, только если образ в микросхеме."},
    {2160, "  read flash|eeprom FILE|-   read the chip's memory into a file",
     "  read flash|eeprom ФАЙЛ|-   прочитать память микросхемы в файл"},
    {2161,
     "Usage: zelko-cli [--device NAME] [--hex|--bin] read flash|eeprom FILE|-\n"
     "\n"
     "Reads the chip's memory into FILE, Intel HEX for .hex/.eep names and raw\n"
     "for others; --hex or --bin chooses whatever the name. '-' writes to\n"
     "standard output (Intel HEX unless --bin). FILE's folder is checked\n"
     "before the chip is read.",
     "Использование: zelko-cli [--device ИМЯ] [--hex|--bin] read flash|eeprom ФАЙЛ|-\n"
     "\n"
     "Читает память микросхемы в ФАЙЛ: Intel HEX для имён .hex/.eep, двоичный\n"
     "для остальных; --hex или --bin задают формат при любом имени. '-' пишет\n"
     "в стандартный вывод (Intel HEX, если не задан --bin). Каталог файла\n"
     "проверяется до чтения микросхемы."},
    {2162, "  verify flash|eeprom FILE   compare the chip's memory with an image",
     "  verify flash|eeprom ФАЙЛ   сравнить память микросхемы с образом"},
    {2163,
     "Usage: zelko-cli [--device NAME] verify flash|eeprom FILE\n"
     "\n"
     "Compares the chip's memory with an image; differences are listed on\n"
     "standard error with their addresses, the expected and the chip's bytes.",
     "Использование: zelko-cli [--device ИМЯ] verify flash|eeprom ФАЙЛ\n"
     "\n"
     "Сравнивает память микросхемы с образом; отличия выводятся в поток ошибок\n"
     "с адресами, ожидаемыми байтами и байтами микросхемы."},
    {2164, "  fuses read|program|verify [STATE...]  lock and fuse bits",
     "  fuses read|program|verify [СОСТОЯНИЕ...]  биты блокировки и fuse"},
    {2165,
     "Usage: zelko-cli [--device NAME] fuses read\n"
     "       zelko-cli [--device NAME] [--project FILE] [--unsafe-fuses] fuses program STATE...\n"
     "       zelko-cli [--device NAME] [--project FILE] fuses verify [STATE...]\n"
     "\n"
     "read shows each byte in hex and its named bits. program changes only\n"
     "the bits and bytes named, starting from what the chip holds (or from the\n"
     "project with --project), and reads the chip back. STATE is NAME=1 or\n"
     "NAME=0 for a bit (1 = programmed), lock=MODE for the lock mode, or\n"
     "low=0xHH, high=0xHH, ext=0xHH, lock=0xHH for a whole byte. A change that\n"
     "can lock a serial programmer out (SPIEN off, DWEN or RSTDISBL on, a clock\n"
     "source outside the chip, a bit the device's table recommends otherwise)\n"
     "needs --unsafe-fuses. verify with STATEs judges the named bits only;\n"
     "without them it compares the project's bits (or the recommended ones).",
     "Использование: zelko-cli [--device ИМЯ] fuses read\n"
     "               zelko-cli [--device ИМЯ] [--project ФАЙЛ] [--unsafe-fuses] fuses program СОСТОЯНИЕ...\n"
     "               zelko-cli [--device ИМЯ] [--project ФАЙЛ] fuses verify [СОСТОЯНИЕ...]\n"
     "\n"
     "read показывает каждый байт в шестнадцатеричном виде и его биты. program\n"
     "меняет только названные биты и байты, начиная с того, что в микросхеме\n"
     "(или с проекта при --project), и затем читает микросхему. СОСТОЯНИЕ:\n"
     "ИМЯ=1 или ИМЯ=0 для бита (1 = запрограммирован), lock=РЕЖИМ для режима\n"
     "блокировки, или low=0xHH, high=0xHH, ext=0xHH, lock=0xHH для целого байта.\n"
     "Изменение, способное закрыть микросхему для последовательного программатора\n"
     "(SPIEN выключен, DWEN или RSTDISBL включены, внешний источник тактов, бит против\n"
     "рекомендации таблицы), требует --unsafe-fuses. verify с СОСТОЯНИЯМИ проверяет\n"
     "только названные биты; без них сравнивает биты проекта (или рекомендуемые)."},
    {2166, "  autoprogram JOB        run a project's auto-program job, on several boards at once",
     "  autoprogram ЗАДАНИЕ    выполнить автопрограммирование проекта, на нескольких платах сразу"},
    {2167,
     "Usage: zelko-cli [--port P[,P...]] [--log FILE] [--quiet] autoprogram JOB\n"
     "       zelko-cli [--port P[,P...]] [--log FILE] --loop [--count N] autoprogram JOB\n"
     "\n"
     "Runs the auto-program job of the project file JOB (device, steps, lock\n"
     "and fuse bits, serial numbers). With several ports (--port 1,2,3 or\n"
     "--port repeated) every board runs at once: one result line per port and\n"
     "a summary; the exit status is 0 only when every board succeeded. Serial\n"
     "numbers stay unique across boards and runs. --log appends one CSV line\n"
     "per chip to a production log; --quiet also writes log.txt.\n"
     "\n"
     "--loop runs a station: each board programs its chip, then looks at the\n"
     "socket about once a second until the chip has been taken out and the next\n"
     "one put in, and programs that one; a live line per board on a terminal,\n"
     "one result line per chip, and a summary (chips done, failed, per hour)\n"
     "when Ctrl-C or SIGTERM ends it once the chips in the sockets are done (a\n"
     "second signal cancels them), or after --count N chips.",
     "Использование: zelko-cli [--port П[,П...]] [--log ФАЙЛ] [--quiet] autoprogram ЗАДАНИЕ\n"
     "               zelko-cli [--port П[,П...]] [--log ФАЙЛ] --loop [--count N] autoprogram ЗАДАНИЕ\n"
     "\n"
     "Выполняет автопрограммирование по файлу проекта ЗАДАНИЕ (микросхема, шаги,\n"
     "биты блокировки и fuse, серийные номера). С несколькими портами (--port\n"
     "1,2,3 или несколько --port) все платы работают одновременно: строка\n"
     "результата на порт и итог; код 0, только если успешны все. Серийные номера\n"
     "не повторяются ни между платами, ни между запусками. --log дописывает\n"
     "строку CSV на микросхему в журнал производства; --quiet пишет и log.txt.\n"
     "\n"
     "--loop превращает запуск в станцию: каждая плата программирует свою\n"
     "микросхему, затем примерно раз в секунду проверяет панель, пока микросхему\n"
     "не извлекут и не вставят следующую, и программирует её; на терминале —\n"
     "строка состояния на плату, строка результата на микросхему и итог (готово,\n"
     "с ошибкой, в час), когда Ctrl-C или SIGTERM завершает работу после\n"
     "микросхем в панелях (второй сигнал прерывает их) или после --count N микросхем."},
    {2168, "  image info|convert     inspect or convert an image file",
     "  image info|convert     сведения о файле образа или его преобразование"},
    {2169,
     "Usage: zelko-cli image info FILE [--eeprom]\n"
     "       zelko-cli image convert IN OUT [--eeprom] [--hex|--bin]\n"
     "\n"
     "info loads an image file and prints its length and checksum. convert\n"
     "writes IN as OUT: Intel HEX for .hex/.eep names, raw for .bin; --hex or\n"
     "--bin chooses whatever the name; OUT - is standard output (Intel HEX\n"
     "unless --bin). The image keeps its exact length.",
     "Использование: zelko-cli image info ФАЙЛ [--eeprom]\n"
     "               zelko-cli image convert ВХОД ВЫХОД [--eeprom] [--hex|--bin]\n"
     "\n"
     "info загружает файл образа и выводит его длину и контрольную сумму.\n"
     "convert записывает ВХОД как ВЫХОД: Intel HEX для .hex/.eep, двоичный для\n"
     ".bin; --hex или --bin задают формат при любом имени; ВЫХОД - означает\n"
     "стандартный вывод (Intel HEX, если не задан --bin). Длина сохраняется."},
    {2170, "  update-firmware IMAGE  load new firmware into the programmer board",
     "  update-firmware ОБРАЗ  загрузить новую микропрограмму в программатор"},
    {2171,
     "Usage: zelko-cli [--yes] update-firmware [IMAGE]\n"
     "\n"
     "Loads a firmware image (12288 bytes) into the programmer board. Asks to\n"
     "switch the board off and on, then waits up to a minute for its bootloader.",
     "Использование: zelko-cli [--yes] update-firmware [ОБРАЗ]\n"
     "\n"
     "Загружает образ микропрограммы (12288 байт) в программатор. Просит\n"
     "выключить и включить его, затем до минуты ждёт его загрузчик."},

    {2172, "--log is for autoprogram: it records each chip of an auto-program run",
     "--log предназначен для autoprogram: он записывает каждую микросхему автопрограммирования"},

    {2173, "%s: the chip is locked (signature 00 01 02): what it answers is not its memory; erase it first",
     "%s: микросхема заблокирована (сигнатура 00 01 02): её ответы не являются содержимым памяти; сначала сотрите её"},

    {2174, "%d s left", "осталось %d с"},

    // Files.
    {2175, "%s is a directory; give a file name", "%s является каталогом; укажите имя файла"},
    {2176, "cannot write %s: the folder %s does not exist", "не удаётся записать %s: папки %s нет"},
    {2177, "cannot write %s: no permission to write in %s", "не удаётся записать %s: нет права записи в %s"},
    {2178, "%s has no EEPROM", "у %s нет EEPROM"},
    {2179, " (the board did not answer)", " (программатор не ответил)"},

    // devices, ports.
    {2180, "cannot write to standard output", "не удаётся писать в стандартный вывод"},
    {2181, "Port  Device", "Порт  Устройство"},
    {2182, "No serial devices are present, and the settings name no ports (section Ports).",
     "Последовательных устройств нет, и в настройках не заданы порты (раздел Ports)."},
    {2183, "ready", "готов"},
    {2184, "cannot read %s: %s", "не удаётся прочитать %s: %s"},
    {2187, "(settings value Ports/%s)", "(параметр настроек Ports/%s)"},
    {2188, "Give the number or the device to --port.", "Укажите номер или устройство в --port."},
    {2189, "%s has no calibration bytes", "у %s нет калибровочных байт"},
    {2190, ", serial number %s", ", серийный номер %s"},

    // update-firmware.
    {2191, "%s: switch the programmer off and on now; waiting up to %d s for its bootloader",
     "%s: выключите и включите программатор; ожидание его загрузчика до %d с"},
    {2192, "Waiting for the bootloader", "Ожидание загрузчика"},
    {2193, "%s: the programmer's bootloader did not answer within %d s; the update was not started. Switch the board off and on, and check that it shows \"Bootloader\".",
     "%s: загрузчик программатора не ответил за %d с; обновление не начато. Выключите и включите плату и проверьте, что она показывает «Bootloader»."},
    {2194, "Waiting for the bootloader cancelled; the update was not started.",
     "Ожидание загрузчика прервано; обновление не начато."},

    // Verify.
    {2195, "%s: Flash differs from %s in %d bytes; the first:",
     "%s: Flash отличается от %s в байтах (%d); первые:"},
    {2196, "%s: EEPROM differs from %s in %d bytes; the first:",
     "%s: EEPROM отличается от %s в байтах (%d); первые:"},
    {2197, "  0x%05X: expected 0x%02X, chip 0x%02X", "  0x%05X: ожидалось 0x%02X, в микросхеме 0x%02X"},
    {2198, "  ... and %d more", "  ... и ещё %d"},
    {2199, " (the board answered, but not as expected)", " (программатор ответил не так, как ожидалось)"},

    // Lock and fuse bits.
    {2200, "'%s' is not a STATE: give NAME=1 or NAME=0 (1 = programmed), lock=MODE, or low|high|ext|lock=0xHH",
     "'%s' не является СОСТОЯНИЕМ: укажите ИМЯ=1 или ИМЯ=0 (1 = запрограммирован), lock=РЕЖИМ или low|high|ext|lock=0xHH"},
    {2201, "'%s': a byte is 0x00 to 0xFF", "'%s': байт бывает от 0x00 до 0xFF"},
    {2202, "%s takes lock modes 0 to %d", "у %s режимы блокировки от 0 до %d"},
    {2203, "%s has no %s fuse byte", "у %s нет байта fuse %s"},
    {2204, "'%s': a bit is 1 (programmed) or 0", "'%s': бит равен 1 (запрограммирован) или 0"},
    {2205, "%s has no bit named '%s' (see 'zelko-cli fuses read')",
     "у %s нет бита с именем '%s' (см. 'zelko-cli fuses read')"},
    {2206, "lock mode %d", "режим блокировки %d"},
    {2207, "Lock mode: %d (%s)", "Режим блокировки: %d (%s)"},
    {2208, "programmed", "запрограммирован"},
    {2209, "unprogrammed", "не запрограммирован"},
    {2210, "Lock byte", "Байт блокировки"},
    {2211, "Low fuse byte", "Младший байт fuse"},
    {2212, "High fuse byte", "Старший байт fuse"},
    {2213, "Extended fuse byte", "Расширенный байт fuse"},
    {2214, "%s has no lock or fuse bits", "у %s нет битов блокировки и fuse"},
    {2215, "%s: the lock and fuse bits of this device cannot be read back",
     "%s: биты блокировки и fuse этой микросхемы прочитать нельзя"},
    {2216, "%s: the chip's lock and fuse bits cannot be read, so the bits not named are unknown; give --project with the whole setting",
     "%s: биты блокировки и fuse микросхемы не читаются, и неназванные биты неизвестны; укажите --project с полной настройкой"},
    {2217, "Lock/fuse bits of %s unchanged: %s", "Биты блокировки и fuse %s не изменились: %s"},
    {2218, "Lock/fuse bits of %s programmed and read back: %s",
     "Биты блокировки и fuse %s записаны и прочитаны: %s"},
    {2219, "Lock/fuse bits of %s programmed (this device cannot read them back): %s",
     "Биты блокировки и fuse %s записаны (эта микросхема не даёт их прочитать): %s"},
    {2220, "%s: the lock and fuse bits read back differ from those programmed: %s",
     "%s: прочитанные биты блокировки и fuse отличаются от записанных: %s"},
    {2221, "Nothing was written; --unsafe-fuses writes them anyway.",
     "Ничего не записано; с --unsafe-fuses биты будут записаны несмотря на это."},
    {2222, "%s: these changes can lock a serial programmer out of the chip: %s.",
     "%s: эти изменения могут закрыть микросхему для последовательного программатора: %s."},
    {2280, "Nothing was erased or written; --unsafe-fuses writes them anyway.",
     "Ничего не стёрто и не записано; с --unsafe-fuses биты будут записаны несмотря на это."},
    {2281, "%s: %s.", "%s: %s."},
    {2282, "Writing them anyway (--unsafe-fuses).",
     "Записываю их несмотря на это (--unsafe-fuses)."},

    // Several boards at once.
    {2230, "%s: OK, %s (%.1f s)", "%s: ГОТОВО, %s (%.1f с)"},
    {2231, "%s: FAILED, %s (%.1f s)", "%s: ОШИБКА, %s (%.1f с)"},
    {2232, "All %d boards succeeded.", "Все программаторы (%d) отработали успешно."},
    {2233, "%d of %d boards failed.", "Неудача на программаторах: %d из %d."},
    {2236, "cannot write %s: %s", "не удаётся записать %s: %s"},
    {2295, "Nothing was written: an auto-program run never writes another chip, --force or not.",
     "Ничего не записано: автопрограммирование никогда не записывает другую микросхему, с --force или без."},
    {2235, "%s holds no data: nothing was written or compared",
     "%s не содержит данных: ничего не записано и не сравнено"},
    {2234, "%s holds %d bytes, more than the %d bytes of the %s of %s: the chip cannot hold the rest",
     "%s содержит %d байт, больше %d байт памяти %s микросхемы %s: остальное в микросхеме не поместится"},
    {2256, "Dry run: the chip, the images and the lock and fuse bits check out; nothing was written and no serial number taken",
     "Пробный прогон: микросхема, образы и биты блокировки и fuse в порядке; ничего не записано, серийный номер не взят"},
    // autoprogram --loop: the station.
    {2270, "put in the next chip", "вставьте следующую микросхему"},
    {2271, "take the chip out", "извлеките микросхему"},
    {2272, "chip %d", "микросхема %d"},
    {2273, "no board: %s (trying again)", "нет программатора: %s (новая попытка)"},
    {2274, "%d done, %d failed", "готово %d, с ошибкой %d"},
    {2275, "Station stopped after %s: %d chips programmed, %d failed (%.0f good chips per hour).",
     "Станция остановлена через %s: запрограммировано микросхем: %d, с ошибкой: %d (%.0f годных микросхем в час)."},
    {2276, "%s received: the station stops once the chips in the sockets are done; a second signal cancels them.",
     "Получен сигнал %s: станция остановится, когда микросхемы в панелях будут готовы; второй сигнал прервёт их."},
    {2277, "--loop runs autoprogram chip after chip, without --dry-run; --count N goes with --loop",
     "--loop выполняет autoprogram микросхему за микросхемой, без --dry-run; --count N используется вместе с --loop"},
    {2278, "--count: '%s' is not a number of chips (1 or more)",
     "--count: '%s' — не число микросхем (1 или больше)"},
    // Progress lines when standard error is not a terminal.
    {2254, "%s: %d%% (%lld of %lld bytes)", "%s: %d%% (%lld из %lld байт)"},
    {2255, "%s: %d%%", "%s: %d%%"},
    // avrdude's -U operations.
    {2240, "-U %s: unknown memory '%s' (flash, eeprom, lfuse, hfuse, efuse, lock, signature, calibration)",
     "-U %s: неизвестная память '%s' (flash, eeprom, lfuse, hfuse, efuse, lock, signature, calibration)"},
    {2241, "-U %s: unknown operation '%s' (r read, w write, v verify)",
     "-U %s: неизвестная операция '%s' (r — чтение, w — запись, v — сравнение)"},
    {2242, "-U %s: unknown file format '%s' (a, i, r, m, h, d, o, b)",
     "-U %s: неизвестный формат файла '%s' (a, i, r, m, h, d, o, b)"},
    {2243, "-U %s: format '%s' is not supported: convert the file to Intel HEX (i) or raw binary (r) first",
     "-U %s: формат '%s' не поддерживается: сначала преобразуйте файл в Intel HEX (i) или двоичный (r)"},
    {2244, "-U %s: format '%s' only writes values that were read (use it with r)",
     "-U %s: формат '%s' только выводит прочитанные значения (используйте его с r)"},
    {2245, "-U %s: immediate values (m) can only be written or verified",
     "-U %s: непосредственные значения (m) можно только записать или сравнить"},
    {2246, "-U %s: '%s' is not a byte value (0..255, 0x.. hexadecimal, 0.. octal, 0b.. binary)",
     "-U %s: '%s' — не значение байта (0..255, 0x.. шестнадцатеричное, 0.. восьмеричное, 0b.. двоичное)"},
    {2247, "-U %s: %s takes one byte, not %d",
     "-U %s: %s принимает один байт, а не %d"},
    {2248, "-U %s: the %s can only be read or verified",
     "-U %s: %s можно только прочитать или сравнить"},
    {2249, "-U %s: no file named", "-U %s: не указан файл"},
    {2250, "-%c %s is accepted for avrdude's sake and ignored: %s",
     "-%c %s принят ради совместимости с avrdude и не действует: %s"},
    {2251, "the programmer is always the ZI1 board on --port",
     "программатор — всегда плата ZI1 на --port"},
    {2252, "the board sets the chip's SPI clock from the device and the project",
     "плата задаёт частоту SPI микросхемы по устройству и проекту"},
    {2253, "-U %s: no values given", "-U %s: значения не указаны"},
    {2264, "-U %s: byte %u of the chip is 0x%02X, not 0x%02X",
     "-U %s: байт %u микросхемы равен 0x%02X, а не 0x%02X"},
    {2265, "--json: standard output carries the JSON object; write the data to a file instead of '-'",
     "--json: стандартный вывод занят объектом JSON; запишите данные в файл вместо '-'"},
    {2266, "-U and -e make a job of their own: give them without a command ('%s')",
     "-U и -e составляют отдельное задание: укажите их без команды ('%s')"},
    // Inputs that must not trick or hang the program.
    {2290, "--port names one board twice: %s and %s are both %s (several simulated boards need different names, e.g. sim:ATmega8/8A,id=1 and sim:ATmega8/8A,id=2)",
     "--port называет один программатор дважды: %s и %s — это %s (нескольким симуляторам нужны разные имена, например sim:ATmega8/8A,id=1 и sim:ATmega8/8A,id=2)"},
    {2291, "'%s' is avrdude's part %s (signature %02X %02X %02X), which is not among the supported devices ('zelko-cli devices' lists them)",
     "'%s' — это деталь avrdude %s (сигнатура %02X %02X %02X), которой нет среди поддерживаемых устройств (их перечисляет 'zelko-cli devices')"},
};

}  // namespace

// The span covers the whole static array, and std::size takes its length from the array's type, so
// a row added above is included with no other change. The array has static storage, so the span
// stays valid for the life of the program.
std::span<const CatalogueRow> CliMessages()
{
    return {kCliRows, std::size(kCliRows)};
}

}  // namespace zelko
