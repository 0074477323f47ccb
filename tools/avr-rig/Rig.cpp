// SPDX-License-Identifier: GPL-3.0-or-later
#include "Rig.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>

extern "C" {
#include <avr_ioport.h>
#include <avr_spi.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_elf.h>
#include <sim_interrupts.h>
#include <sim_io.h>
#include <sim_regbit.h>
}

namespace zelko::rig {
namespace {

using Clock = std::chrono::steady_clock;

// ATmega328P data-space addresses of the registers the rig watches.
constexpr uint16_t kSpcr = 0x4C;
constexpr uint16_t kSpsr = 0x4D;
constexpr uint16_t kSpdr = 0x4E;
constexpr uint16_t kUcsr0a = 0xC0;
constexpr uint16_t kUcsr0b = 0xC1;
constexpr uint16_t kUcsr0c = 0xC2;
constexpr uint16_t kUbrr0l = 0xC4;
constexpr uint16_t kUbrr0h = 0xC5;
constexpr uint16_t kUdr0 = 0xC6;

// The pins of the board (see docs/open-board.md).
constexpr int kLedError = 0;  // PB0
constexpr int kLedReady = 1;  // PB1
constexpr int kReset = 2;     // PB2
constexpr int kMosi = 3;      // PB3
constexpr int kMiso = 4;      // PB4
constexpr int kSck = 5;       // PB5
constexpr int kLedBusy = 7;   // PD7

constexpr uint8_t kSpe = 1 << 6;
constexpr uint8_t kMstr = 1 << 4;

// A byte sampled at the wrong speed arrives as something else; such bytes
// have the high bit set, so a garbled line rarely forms a command.
uint8_t Garble(uint8_t b) { return static_cast<uint8_t>(0x80 | ((b * 37 + 0x5B) & 0x7F)); }

int BaudOf(speed_t s)
{
    switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 0;
    }
}

bool Bit(uint8_t v, int n) { return ((v >> n) & 1) != 0; }

// simavr's messages: its errors on standard error, the rest (what it loaded,
// what it traces) nowhere; standard output carries only the terminal's path.
void Logger(avr_t*, const int level, const char* format, va_list ap)
{
    if (level > LOG_ERROR)
        return;
    std::fputs("avr-rig: simavr: ", stderr);
    std::vfprintf(stderr, format, ap);
}

}  // namespace

Rig::Rig(const sim::SimConfig& config, FILE* trace)
    : config_(config), chip_(config), trace_(trace)
{
    // an AT89S's reset line is pulled down inside, an AVR's up
    resetLevel_ = chip_.IsAvr();
}

Rig::~Rig()
{
    if (avr_)
        avr_terminate(avr_);
    if (master_ >= 0)
        close(master_);
    if (slave_ >= 0)
        close(slave_);
}

double Rig::SimulatedSeconds() const
{
    return avr_ ? static_cast<double>(avr_->cycle) / kClockHz : 0.0;
}

void Rig::Trace(const char* fmt, ...)
{
    if (!trace_)
        return;
    std::fprintf(trace_, "%.6f ", SimulatedSeconds());
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(trace_, fmt, ap);
    va_end(ap);
    std::fputc('\n', trace_);
}

bool Rig::Load(const std::string& elfPath, std::string& error)
{
    avr_global_logger_set(Logger);
    auto fw = std::make_unique<elf_firmware_t>();
    std::memset(fw.get(), 0, sizeof *fw);
    if (access(elfPath.c_str(), R_OK) != 0) {
        error = "cannot read " + elfPath + ": " + std::strerror(errno);
        return false;
    }
    if (elf_read_firmware(elfPath.c_str(), fw.get()) != 0 || fw->flashsize == 0) {
        error = elfPath + " is not an AVR program (ELF)";
        return false;
    }
    avr_ = avr_make_mcu_by_name("atmega328p");
    if (!avr_) {
        error = "simavr does not know the ATmega328P";
        return false;
    }
    avr_init(avr_);
    avr_->log = 0;  // the firmware's own misdeeds are reported by the tests
    avr_->frequency = kClockHz;
    fw->frequency = kClockHz;
    avr_load_firmware(avr_, fw.get());
    // The rig keeps time itself: a sleeping CPU skips to its next event.
    avr_->sleep = [](avr_t*, avr_cycle_count_t) {};

    // UART 0: no console echo, no sleeping while the firmware polls.
    uint32_t flags = 0;
    avr_ioctl(avr_, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
                            OnUartOutput, this);
    uart_ = static_cast<avr_uart_t*>(avr_->io[AVR_DATA_TO_IO(kUdr0)].r.param);
    // The line's timing follows the registers as the datasheet gives it (a
    // frame of start, data, parity and stop bits, U2X whenever it is set).
    for (uint16_t reg : {kUcsr0a, kUcsr0b, kUcsr0c, kUbrr0l, kUbrr0h}) {
        const bool handled = avr_->io[AVR_DATA_TO_IO(reg)].w.c != nullptr;
        avr_register_io_write(avr_, reg, handled ? OnUartConfigWrite : OnUartConfigWriteStore,
                              this);
    }

    // SPI: a byte takes eight SCK periods of the divider the firmware chose.
    auto& spdr = avr_->io[AVR_DATA_TO_IO(kSpdr)].w;
    if (!spdr.c || !spdr.param) {
        error = "simavr's ATmega328P has no SPI";
        return false;
    }
    spi_ = static_cast<avr_spi_t*>(spdr.param);
    spdr.c = OnSpdrWrite;
    spdr.param = this;
    avr_irq_register_notify(spi_->io.irq + SPI_IRQ_OUTPUT, OnSpiOutput, this);
    spiInput_ = spi_->io.irq + SPI_IRQ_INPUT;

    // Port B carries the target's pins and two LEDs, port D the third LED.
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ('B'), IOPORT_IRQ_REG_PORT),
                            OnPortB, this);
    avr_irq_register_notify(
        avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ('B'), IOPORT_IRQ_DIRECTION_ALL), OnDdrB, this);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ('D'), IOPORT_IRQ_REG_PORT),
                            OnPortD, this);
    misoPin_ = avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ('B'), kMiso);
    DriveMiso(true);
    return true;
}

bool Rig::OpenTerminal(std::string& path, std::string& error)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ptsname(master_);
    if (!name) {
        error = std::string("no name for the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    path = name;
    termios tio{};
    if (tcgetattr(master_, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(master_, TCSANOW, &tio);
    }
    // The rig keeps the terminal's own side open: the host's line speed is
    // read from it, and nothing is lost between the host's sessions.
    slave_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave_ < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (tcgetattr(slave_, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B19200);
        cfsetospeed(&tio, B19200);
        tcsetattr(slave_, TCSANOW, &tio);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

// ---- UART ------------------------------------------------------------------

uint32_t Rig::BitCycles() const
{
    const uint32_t ubrr =
        (static_cast<uint32_t>(avr_->data[kUbrr0h] & 0x0F) << 8) | avr_->data[kUbrr0l];
    const bool u2x = Bit(avr_->data[kUcsr0a], 1);
    return (ubrr + 1) * (u2x ? 8 : 16);
}

uint32_t Rig::FrameCycles() const
{
    const uint8_t c = avr_->data[kUcsr0c];
    const int size = ((c >> 1) & 3) | (Bit(avr_->data[kUcsr0b], 2) ? 4 : 0);
    const int data = size <= 3 ? 5 + size : 9;
    const int parity = (c & 0x20) ? 1 : 0;
    const int stop = Bit(c, 3) ? 2 : 1;
    return BitCycles() * static_cast<uint32_t>(1 + data + parity + stop);
}

int Rig::FirmwareBaud() const
{
    return avr_ ? static_cast<int>(std::lround(double(kClockHz) / BitCycles())) : 0;
}

void Rig::UpdateUartTiming()
{
    if (uart_)
        uart_->cycles_per_byte = FrameCycles();
}

void Rig::UartConfigChanged()
{
    UpdateUartTiming();
    // a byte still on its way out is cut by a speed change
    const uint32_t bit = BitCycles();
    for (TxByte& t : txPending_)
        if (t.doneCycle > avr_->cycle && t.bitCycles != bit)
            t.cut = true;
}

void Rig::OnUartConfigWrite(avr_t*, uint16_t, uint8_t, void* param)
{
    static_cast<Rig*>(param)->UartConfigChanged();
}

void Rig::OnUartConfigWriteStore(avr_t* avr, uint16_t addr, uint8_t v, void* param)
{
    avr_core_watch_write(avr, addr, v);
    static_cast<Rig*>(param)->UartConfigChanged();
}

int Rig::HostBaud() const
{
    termios tio{};
    if (slave_ < 0 || tcgetattr(slave_, &tio) != 0)
        return 0;
    return BaudOf(cfgetospeed(&tio));
}

// A UART samples in the middle of each bit; beyond a few per cent between the
// two ends the last bits of a frame are read wrong.
bool Rig::SpeedsAgree(int hostBaud, uint32_t bitCycles)
{
    if (hostBaud <= 0)
        return true;
    const double board = double(kClockHz) / bitCycles;
    const double error = (board - hostBaud) / hostBaud;
    const bool agree = std::fabs(error) <= 0.025;
    if (!agree && (warnedHostBaud_ != hostBaud || warnedBitCycles_ != bitCycles)) {
        warnedHostBaud_ = hostBaud;
        warnedBitCycles_ = bitCycles;
        std::fprintf(stderr,
                     "avr-rig: the host's line runs at %d bit/s, the firmware's UART at %.0f "
                     "bit/s (%+.1f %%): bytes arrive garbled\n",
                     hostBaud, board, error * 100);
        Trace("line speeds differ: host %d, board %.0f bit/s", hostBaud, board);
    }
    return agree;
}

void Rig::OnUartOutput(avr_irq_t*, uint32_t value, void* param)
{
    Rig& r = *static_cast<Rig*>(param);
    // the byte is on the line for one frame; it reaches the host at its end
    r.txPending_.push_back({static_cast<uint8_t>(value), r.avr_->cycle + r.FrameCycles(),
                            r.BitCycles(), false});
}

void Rig::FlushTx()
{
    const int hostBaud = txPending_.empty() ? 0 : HostBaud();
    while (!txPending_.empty() && txPending_.front().doneCycle <= avr_->cycle) {
        TxByte t = txPending_.front();
        txPending_.pop_front();
        uint8_t b = t.byte;
        // a speed change before the frame was out, or a host at another speed
        if (t.cut || !SpeedsAgree(hostBaud, t.bitCycles)) {
            b = Garble(b);
            ++stats_.garbled;
        }
        ++stats_.boardBytes;
        if (trace_)
            Trace("<- %02X %c", b, b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.');
        txReady_.push_back(static_cast<char>(b));
    }
    while (!txReady_.empty()) {
        const ssize_t n = write(master_, txReady_.data(), txReady_.size());
        if (n <= 0)
            break;  // the host is not reading; try again later
        txReady_.erase(0, static_cast<size_t>(n));
    }
}

void Rig::ReadTerminal()
{
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0)
            break;
        rxPending_.insert(rxPending_.end(), buf, buf + n);
    }
    if (!rxPending_.empty())
        StartRx();
}

void Rig::StartRx()
{
    if (rxRunning_)
        return;
    rxRunning_ = true;
    avr_cycle_timer_register(avr_, 1, RxTick, this);
}

// One byte of the host's per frame time, as the line brings them.
uint64_t Rig::RxTick(avr_t* avr, uint64_t when, void* param)
{
    Rig& r = *static_cast<Rig*>(param);
    if (r.rxPending_.empty()) {
        r.rxRunning_ = false;
        return 0;
    }
    uint8_t b = r.rxPending_.front();
    r.rxPending_.pop_front();
    ++r.stats_.hostBytes;
    const bool rxOn = Bit(avr->data[kUcsr0b], 4);
    if (!r.SpeedsAgree(r.HostBaud(), r.BitCycles())) {
        b = Garble(b);
        ++r.stats_.garbled;
    }
    if (r.trace_)
        r.Trace("-> %02X %c%s", b, b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.',
                rxOn ? "" : " (receiver off)");
    if (rxOn) {
        // Two bytes wait in the receive buffer and one in the shift register;
        // the next one is lost.
        const unsigned waiting =
            (r.uart_->input.write - r.uart_->input.read) & (uart_fifo_fifo_size - 1);
        if (waiting >= 3) {
            ++r.stats_.overruns;
            if (r.stats_.overruns == 1)
                std::fprintf(stderr, "avr-rig: UART overrun: the firmware did not read the "
                                     "host's bytes in time, bytes are lost\n");
            r.Trace("overrun: %02X lost", b);
        } else {
            avr_raise_irq(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT), b);
        }
    }
    return when + r.FrameCycles();
}

// ---- SPI -------------------------------------------------------------------

void Rig::OnSpdrWrite(avr_t* avr, uint16_t addr, uint8_t v, void* param)
{
    Rig& r = *static_cast<Rig*>(param);
    avr_regbit_clear(avr, r.spi_->spi.raised);
    avr_core_watch_write(avr, addr, v);
    static constexpr uint32_t kDivider[4] = {4, 16, 64, 128};
    uint32_t divider = kDivider[avr->data[kSpcr] & 3];
    if (avr->data[kSpsr] & 1)
        divider /= 2;
    const uint64_t sck = divider;
    if (r.stats_.minHardwareSckCycles == 0 || sck < r.stats_.minHardwareSckCycles)
        r.stats_.minHardwareSckCycles = sck;
    r.stats_.maxHardwareSckCycles = std::max(r.stats_.maxHardwareSckCycles, sck);
    avr_cycle_timer_cancel(avr, SpiDone, param);
    avr_cycle_timer_register(avr, 8 * sck, SpiDone, param);
}

uint64_t Rig::SpiDone(avr_t* avr, uint64_t, void* param)
{
    Rig& r = *static_cast<Rig*>(param);
    const uint8_t spcr = avr->data[kSpcr];
    if ((spcr & kSpe) && (spcr & kMstr)) {
        avr_raise_interrupt(avr, &r.spi_->spi);
        avr_raise_irq(r.spi_->io.irq + SPI_IRQ_OUTPUT, avr->data[kSpdr]);
    }
    return 0;
}

void Rig::OnSpiOutput(avr_irq_t*, uint32_t value, void* param)
{
    Rig& r = *static_cast<Rig*>(param);
    ++r.stats_.hardwareSpiBytes;
    avr_raise_irq(r.spiInput_, r.ChipByte(static_cast<uint8_t>(value), true));
}

uint8_t Rig::ChipByte(uint8_t in, bool hardware)
{
    const int at = chip_.BytesShifted();
    answer_[static_cast<size_t>(at)] = chip_.OutByte();
    instruction_[static_cast<size_t>(at)] = in;
    chip_.ShiftByte(in);
    if (at == 3) {
        ++stats_.instructions;
        if (trace_)
            Trace("spi %02X %02X %02X %02X : %02X %02X %02X %02X (%s)", instruction_[0],
                  instruction_[1], instruction_[2], instruction_[3], answer_[0], answer_[1],
                  answer_[2], answer_[3], hardware ? "hardware" : "software");
    }
    return answer_[static_cast<size_t>(at)];
}

// ---- pins ------------------------------------------------------------------

void Rig::DriveMiso(bool level)
{
    // An input pin that something outside drives: as simavr models it, the
    // pin's external state, so that a pull-up cannot override it.
    avr_ioport_external_t ext{};
    ext.name = 'B';
    ext.mask = 1 << kMiso;
    ext.value = level ? (1 << kMiso) : 0;
    avr_ioctl(avr_, AVR_IOCTL_IOPORT_SET_EXTERNAL('B'), &ext);
    avr_raise_irq(misoPin_, level ? 1 : 0);
}

void Rig::OnPortB(avr_irq_t*, uint32_t value, void* param)
{
    Rig& r = *static_cast<Rig*>(param);
    const uint8_t before = r.portB_;
    r.portB_ = static_cast<uint8_t>(value);
    if (r.trace_) {
        const uint8_t changed = static_cast<uint8_t>(before ^ r.portB_);
        if (Bit(changed, kLedReady))
            r.Trace("LED ready %s", Bit(r.portB_, kLedReady) ? "on" : "off");
        if (Bit(changed, kLedError))
            r.Trace("LED error %s", Bit(r.portB_, kLedError) ? "on" : "off");
    }
    r.PinsChanged();
}

void Rig::OnDdrB(avr_irq_t*, uint32_t value, void* param)
{
    Rig& r = *static_cast<Rig*>(param);
    r.ddrB_ = static_cast<uint8_t>(value);
    r.PinsChanged();
}

void Rig::OnPortD(avr_irq_t*, uint32_t value, void* param)
{
    Rig& r = *static_cast<Rig*>(param);
    if (r.trace_ && Bit(static_cast<uint8_t>(r.portD_ ^ value), kLedBusy))
        r.Trace("LED programming %s", Bit(static_cast<uint8_t>(value), kLedBusy) ? "on" : "off");
    r.portD_ = static_cast<uint8_t>(value);
}

void Rig::PinsChanged()
{
    // A pin the firmware does not drive is at its pull-up, or where the other
    // side holds it: the target's RESET is pulled up inside an AVR and down
    // inside an AT89S; an undriven SCK or MOSI counts as low.
    auto level = [&](int pin, bool undriven) {
        if (Bit(ddrB_, pin))
            return Bit(portB_, pin);
        return Bit(portB_, pin) || undriven;
    };
    const bool reset = level(kReset, chip_.IsAvr());
    if (reset != resetLevel_) {
        resetLevel_ = reset;
        if (chip_.IsAvr()) {
            chip_.SetResetLow(!reset);
        } else if (reset) {
            chip_.PrepareAt89s();  // the AT89S's reset is active high
        } else {
            chip_.SetResetLow(true);
        }
        // a reset edge puts the chip's serial interface back in step
        chip_.RestartInstruction();
        bits_ = 0;
        shiftIn_ = 0;
        shiftOut_ = chip_.OutByte();
        DriveMiso(Bit(shiftOut_, 7));
        Trace("reset %s", reset ? "high" : "low");
    }

    // The software SPI: the firmware drives SCK and MOSI as port pins while
    // the SPI itself is off. Mode 0: the chip samples MOSI on the rising edge
    // and shifts its next bit out on the falling one.
    const bool sck = level(kSck, false);
    if (sck == sckLevel_)
        return;
    sckLevel_ = sck;
    if (avr_->data[kSpcr] & kSpe)
        return;  // the SPI owns the pins
    if (sck) {
        const uint64_t now = avr_->cycle;
        if (lastSckRise_ != 0) {
            const uint64_t period = now - lastSckRise_;
            if (stats_.minSoftwareSckCycles == 0 || period < stats_.minSoftwareSckCycles)
                stats_.minSoftwareSckCycles = period;
            // the gaps between bytes and instructions are not SCK periods
            if (bits_ != 0)
                stats_.maxSoftwareSckCycles = std::max(stats_.maxSoftwareSckCycles, period);
        }
        lastSckRise_ = now;
        shiftIn_ = static_cast<uint8_t>((shiftIn_ << 1) | (level(kMosi, false) ? 1 : 0));
        if (++bits_ == 8) {
            ++stats_.softwareSpiBytes;
            ChipByte(shiftIn_, false);
            bits_ = 0;
            shiftIn_ = 0;
            shiftOut_ = chip_.OutByte();
        }
    } else {
        DriveMiso(Bit(shiftOut_, 7 - bits_));
    }
}

// ---- the loop --------------------------------------------------------------

int Rig::Run(volatile int& quit, volatile int& dump, void (*onDump)(Rig&))
{
    // Simulated time may run ahead of real time by this much, so that the
    // CPU runs in useful slices; it never runs further ahead, so the firmware
    // sees the host's pauses as they are.
    constexpr uint64_t kLeadCycles = kClockHz / 4000;  // 0.25 ms
    const Clock::time_point start = Clock::now();
    const uint64_t startCycle = avr_->cycle;
    int rc = 0;
    while (!quit) {
        if (dump) {
            dump = 0;
            onDump(*this);
        }
        const auto realNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        const uint64_t target =
            startCycle + static_cast<uint64_t>(realNs) * (kClockHz / 1'000'000) / 1000 +
            kLeadCycles;
        if (avr_->cycle < target) {
            const Clock::time_point busyFrom = Clock::now();
            // a slice: at most the time to the target, then the terminal again
            const uint64_t sliceEnd = std::min(target, avr_->cycle + kLeadCycles);
            while (avr_->cycle < sliceEnd) {
                // a byte complete on the line goes to the host at once
                if (!txPending_.empty() && txPending_.front().doneCycle <= avr_->cycle)
                    break;
                const int state = avr_run(avr_);
                if (state == cpu_Done || state == cpu_Crashed) {
                    std::fprintf(stderr, "avr-rig: the simulated CPU %s at PC 0x%04X\n",
                                 state == cpu_Crashed ? "crashed" : "stopped (sleep with "
                                                                    "interrupts off)",
                                 static_cast<unsigned>(avr_->pc));
                    FlushTx();
                    return 1;
                }
            }
            stats_.busySeconds += std::chrono::duration<double>(Clock::now() - busyFrom).count();
            FlushTx();
            ReadTerminal();
            continue;
        }
        // ahead of real time: wait for it, or for the host
        const uint64_t aheadCycles = avr_->cycle - (target - kLeadCycles);
        const long waitNs = static_cast<long>(aheadCycles * 1000 / (kClockHz / 1'000'000));
        timespec ts{0, std::min(waitNs, 250'000L)};
        pollfd pfd{master_, POLLIN, 0};
        const int r = ppoll(&pfd, 1, &ts, nullptr);
        if (r < 0 && errno != EINTR) {
            std::fprintf(stderr, "avr-rig: poll: %s\n", std::strerror(errno));
            rc = 1;
            break;
        }
        if (r > 0)
            ReadTerminal();
    }
    FlushTx();
    return rc;
}

}  // namespace zelko::rig
