// SPDX-License-Identifier: GPL-3.0-or-later
// Messages added to the catalogue, ids from 2000 up. Same rule as the main
// table: both columns carry the same printf conversions in the same order.
//
// Id ranges: 2000-2019 image and project files, 2020-2039 serial link and
// identification, 2040-2059 memory operations, 2060-2079 lock/fuse bits and
// auto-program, 2080-2099 settings dialogs. 2045-2046 belong to the open board.
#include <iterator>

#include "core/app/Messages.h"

namespace zelko {
namespace {

const CatalogueRow kExtraRows[] = {
    {2000, "'%s' is not a valid Intel HEX file; it was loaded as raw binary (%d bytes)",
     "Файл '%s' не является правильным файлом Intel HEX; он загружен как двоичный (байт: %d)"},
    {2001, "'%s' is not a valid Intel HEX file (line %d: %s); it was not loaded",
     "Файл '%s' не является правильным файлом Intel HEX (строка %d: %s); он не загружен"},
    {2002, "the line does not start with ':'",
     "строка не начинается с ':'"},
    {2003, "the file ends without an end record",
     "файл кончается без записи конца файла"},
    {2004, "the line is longer than any record",
     "строка длиннее любой записи"},
    {2005, "a character that is not a hexadecimal digit",
     "символ, не являющийся шестнадцатеричной цифрой"},
    {2006, "the record is shorter than its byte count says",
     "запись короче, чем указывает её счётчик байт"},
    {2007, "checksum error",
     "ошибка контрольной суммы"},
    {2008, "the data reach beyond the 8 MiB address range",
     "данные выходят за пределы адресов 8 МиБ"},
    {2009, "an address record without its value",
     "запись адреса без значения"},
    // Project files.
    {2010, "Cannot save project file '%s'",
     "Не удаётся сохранить файл проекта '%s'"},
    {2011, "Warning: the %s counter address 0x%X lies outside the image (%d bytes); the serial number was not stepped",
     "Предупреждение: адрес счётчика %s 0x%X лежит вне образа (байт: %d); серийный номер не изменён"},
    {2012, "Autoprogram: ERROR loading the project's image files",
     "Автопрограммирование: ОШИБКА загрузки файлов образов проекта"},
    // The system's reasons (SystemErrorText); English as the C library says them.
    {2013, "No such file or directory", "Нет такого файла или каталога"},
    {2014, "Permission denied", "Отказано в доступе"},
    {2015, "Operation not permitted", "Операция не позволена"},
    {2016, "Read-only file system", "Файловая система доступна только для чтения"},
    {2017, "No space left on device", "На устройстве не осталось свободного места"},
    {2018, "Is a directory", "Это каталог"},
    {2019, "Not a directory", "Это не каталог"},
    // Serial link and identification.
    {2020, "Cannot open %s: %s",
     "Не удаётся открыть %s: %s"},
    {2021, "You are not a member of the group \"%s\" that owns the device: run \"sudo usermod -aG %s $USER\", then log out and log in again.",
     "Вы не входите в группу «%s», которой принадлежит устройство: выполните «sudo usermod -aG %s $USER», затем выйдите из системы и войдите снова."},
    {2022, "The port is in use by another program.",
     "Порт занят другой программой."},
    {2023, "No device is set for port %d (settings value Ports/COM%d) and no serial device was found for it.",
     "Для порта %d не задано устройство (параметр Ports/COM%d), и последовательный порт для него не найден."},
    {2024, "This is not a serial device.",
     "Это устройство не является последовательным портом."},
    {2025, "The device could not be opened.",
     "Не удалось открыть устройство."},
    {2026, "The programmer keeps sending data without a pause; the port may lead to another device.",
     "Программатор непрерывно передаёт данные; возможно, к порту подключено другое устройство."},
    {2027, "%s\nVoltage: 3.3 ... 5.0 V\nSerial number: not available",
     "%s\nРабочее напряжение: 3.3...5.0 В\nСерийный номер: недоступен"},
    {2028, "The board simulator is not available in this program.",
     "Симулятор программатора в этой программе недоступен."},
    {2029, "The device %s does not exist. Is the programmer plugged in?",
     "Устройство %s не существует. Подключён ли программатор?"},
    {2030, "The port is in use by %s (process %d): close that program or choose another port.",
     "Порт занят программой %s (процесс %d): закройте её или выберите другой порт."},
    {2031, "You are in the group \"%s\" that owns the device, but this login session is not yet: log out and log in again.",
     "Вы входите в группу «%s», которой принадлежит устройство, но текущий сеанс ещё нет: выйдите из системы и войдите снова."},
    {2032, "Only its owner \"%s\" may open the device: a udev rule can give it to a group you join, e.g. GROUP=\"dialout\", MODE=\"0660\".",
     "Открыть устройство может только его владелец «%s»: правило udev может передать его группе, в которую вы войдёте, например GROUP=\"dialout\", MODE=\"0660\"."},
    {2033, "Device or resource busy", "Устройство или ресурс заняты"},
    {2034, "Input/output error", "Ошибка ввода/вывода"},
    {2035, "No such device", "Нет такого устройства"},
    {2036, "No such device or address", "Нет такого устройства или адреса"},
    {2037, "Resource temporarily unavailable", "Ресурс временно недоступен"},
    {2038, "Inappropriate ioctl for device", "Неподходящий ioctl для устройства"},
    {2039, "Invalid argument", "Недопустимый аргумент"},
    // Memory operations.
    {2040, "Firmware image %s is %lld bytes long instead of 12288; the update was not started.",
     "Образ микропрограммы %s имеет длину %lld байт вместо 12288; обновление не начато."},
    {2041, "Firmware image %s was not found or cannot be read; the update was not started.",
     "Образ микропрограммы %s не найден или не читается; обновление не начато."},
    {2042, "Current version: %s\nNew version: %s\n\nUpdate the programmer's firmware now?",
     "Текущая версия: %s\nНовая версия: %s\n\nОбновить микропрограмму программатора сейчас?"},
    {2043, "No firmware image was chosen. This program carries no firmware for a real programmer board: name the image file supplied with the board. The update was not started.",
     "Образ микропрограммы не выбран. Программа не содержит микропрограммы для настоящего программатора: укажите файл образа, поставляемый с программатором. Обновление не начато."},
    {2044, "Firmware image: %s (%lld bytes)",
     "Образ микропрограммы: %s (%lld байт)"},
    // The open board (ZI1-open, core/link/OpenBoard.h).
    {2045, "%s holds at most 115200 bit/s: the line runs at 115200 bit/s instead of %d bit/s.",
     "%s работает на скорости не выше 115200 бит/с: линия работает на 115200 бит/с вместо %d бит/с."},
    {2046, "%s has no firmware update through this program: its firmware is loaded with the board's own (Arduino) bootloader, for example\n  avrdude -c arduino -p m328p -P %s -b 115200 -U flash:w:zi1-open.hex\n(-b 57600 for a Nano with the old bootloader). The guide docs/open-board.md tells how.",
     "%s не обновляется этой программой: его микропрограмма загружается собственным загрузчиком платы (загрузчиком Arduino), например\n  avrdude -c arduino -p m328p -P %s -b 115200 -U flash:w:zi1-open.hex\n(-b 57600 для Nano со старым загрузчиком). Как это сделать, описано в руководстве docs/open-board.md."},
    // Lock/fuse bits and auto-program.
    {2060, "Autoprogram: EEPROM steps skipped, the EEPROM buffer is empty",
     "Автопрограммирование: шаги EEPROM пропущены, буфер EEPROM пуст"},
    {2061, "Autoprogram: Flash steps skipped, the Flash buffer is empty",
     "Автопрограммирование: шаги Flash пропущены, буфер Flash пуст"},
    {2062, "(quiet run: answered No)",
     "(тихий режим: ответ «Нет»)"},
    {2063, "(quiet run: answered Cancel)",
     "(тихий режим: ответ «Отмена»)"},
    {2064, "Lock&Fuse bits verify: no verdict - the lock and fuse bits of this device cannot be read.",
     "Проверка Lock&Fuse битов: результата нет - lock и fuse биты этого устройства не читаются."},
    {2065, "Autoprogram: ERROR the %s buffer is empty: nothing was loaded from '%s'",
     "Автопрограммирование: ОШИБКА, буфер %s пуст: из файла '%s' ничего не загружено"},
    {2066, "Autoprogram: ERROR the %s buffer is empty: no file is loaded into it",
     "Автопрограммирование: ОШИБКА, буфер %s пуст: файл в него не загружен"},
    {2067, "Device changed to %s to match the chip's signature",
     "Выбрано устройство %s по сигнатуре микросхемы"},
    {2068, "Autoprogram: ERROR wrong chip: signature %02X %02X %02X (%s), the project's device is %s",
     "Автопрограммирование: ОШИБКА, не та микросхема: сигнатура %02X %02X %02X (%s), устройство проекта - %s"},
    // Serial-number counters kept beside the project.
    {2069, "Cannot record the serial number in '%s': %s. The chip is not finished: this memory was not programmed.",
     "Не удаётся записать серийный номер в '%s': %s. Микросхема не готова: эта память не запрограммирована."},
    {2070, "The serial-number file '%s' is held by another program. The chip is not finished: this memory was not programmed.",
     "Файл серийных номеров '%s' занят другой программой. Микросхема не готова: эта память не запрограммирована."},
    {2071, "The serial-number file '%s' is damaged: %s %s is not a number of %d bytes. The chip is not finished: this memory was not programmed.",
     "Файл серийных номеров '%s' повреждён: %s %s не является числом из %d байт. Микросхема не готова: эта память не запрограммирована."},
    {2072, "The %s serial number at 0x%X has reached its largest value (see '%s'). The chip is not finished: this memory was not programmed.",
     "Серийный номер %s по адресу 0x%X достиг наибольшего значения (см. '%s'). Микросхема не готова: эта память не запрограммирована."},
    {2073, "Serial number for this chip: %s (%s at 0x%X)",
     "Серийный номер этой микросхемы: %s (%s, адрес 0x%X)"},
    {2079, "Cannot write the production log %s: %s",
     "Не удаётся записать журнал производства %s: %s"},
    // Settings dialogs. The first three are the checks of typed values.
    {2080, "Enter an integer between %d and %d.",
     "Введите целое число от %d до %d."},
    {2081, "Enter an integer.",
     "Введите целое число."},
    {2082, "Enter no more than %d characters.",
     "Введите не более %d символов."},
    // Interface Settings: the device behind a port number.
    {2083, "Simulated board",
     "Симулятор программатора"},
    {2084, "Device of port %d",
     "Устройство порта %d"},
    {2085, "%s (automatic)",
     "%s (автоматически)"},
    {2086, "(no device)",
     "(нет устройства)"},
    {2087, "Automatic: serial device no. %d present",
     "Автоматически: последовательный порт № %d"},
    {2088, "Ready to use.",
     "Готово к работе."},
    {2089, "A device path, such as /dev/ttyUSB0 or /dev/pts/3",
     "Путь к устройству, например /dev/ttyUSB0 или /dev/pts/3"},
    {2090, "Look again",
     "Обновить список"},
    {2091, "Simulated board (%s)",
     "Симулятор программатора (%s)"},
    {2092, "Cannot save the settings in '%s'.",
     "Не удаётся сохранить настройки в '%s'."},
    {2093, "The lock and fuse bits set for %s were taken out of the auto-program: on %s the same bits mean other things. Configure them again for this device in Project Settings.",
     "Lock и fuse биты, заданные для %s, исключены из автопрограммирования: у %s те же биты означают другое. Настройте их заново для этого устройства в настройках проекта."},
    {2094, "Cannot show the guide '%s': the desktop has no program to open it with.",
     "Не удаётся показать руководство '%s': на рабочем столе нет программы, чтобы его открыть."},
};

}  // namespace

std::span<const CatalogueRow> ExtraMessages()
{
    return {kExtraRows, std::size(kExtraRows)};
}

}  // namespace zelko
