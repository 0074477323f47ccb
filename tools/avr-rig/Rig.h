// SPDX-License-Identifier: GPL-3.0-or-later
// The test rig: a simulated ATmega328P running a programmer board's firmware,
// its UART on a pseudo-terminal and the simulated target chip on its SPI and
// RESET pins, all in simulated time.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "sim/SimChip.h"
#include "sim/SimConfig.h"

struct avr_t;
struct avr_irq_t;
struct avr_spi_t;
struct avr_uart_t;

namespace zelko::rig {

// What happened on the board, for the summary at exit and the benchmark.
struct RigStats {
    uint64_t hostBytes = 0;       // bytes from the host delivered to the UART
    uint64_t boardBytes = 0;      // bytes the firmware sent to the host
    uint64_t overruns = 0;        // host bytes lost: the firmware did not read in time
    uint64_t garbled = 0;         // bytes sent or received at a speed the other side did not use
    uint64_t hardwareSpiBytes = 0;
    uint64_t softwareSpiBytes = 0;
    uint64_t instructions = 0;    // four-byte instructions the chip received
    uint64_t minHardwareSckCycles = 0;  // SCK period in CPU cycles, 0: none seen
    uint64_t maxHardwareSckCycles = 0;
    uint64_t minSoftwareSckCycles = 0;
    uint64_t maxSoftwareSckCycles = 0;
    double busySeconds = 0;       // real time spent running the simulated CPU
};

class Rig {
public:
    static constexpr uint32_t kClockHz = 16'000'000;

    Rig(const sim::SimConfig& config, FILE* trace);
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Loads the firmware ELF into a fresh ATmega328P. False with `error`.
    bool Load(const std::string& elfPath, std::string& error);
    // Makes the pseudo-terminal; its path in `path`.
    bool OpenTerminal(std::string& path, std::string& error);
    // Runs until `quit` becomes non-zero (or the simulated CPU stops),
    // keeping simulated time in step with real time. `dump` non-zero asks
    // for a dump (cleared here) through `onDump`.
    int Run(volatile int& quit, volatile int& dump, void (*onDump)(Rig&));

    sim::SimChip& Chip() { return chip_; }
    const RigStats& Stats() const { return stats_; }
    double SimulatedSeconds() const;
    int FirmwareBaud() const;

private:
    struct TxByte {
        uint8_t byte;
        uint64_t doneCycle;
        uint32_t bitCycles;
        bool cut;
    };

    // simavr's callbacks
    static void OnUartOutput(avr_irq_t* irq, uint32_t value, void* param);
    static void OnSpiOutput(avr_irq_t* irq, uint32_t value, void* param);
    static void OnPortB(avr_irq_t* irq, uint32_t value, void* param);
    static void OnDdrB(avr_irq_t* irq, uint32_t value, void* param);
    static void OnPortD(avr_irq_t* irq, uint32_t value, void* param);
    static void OnUartConfigWrite(avr_t* avr, uint16_t addr, uint8_t v, void* param);
    static void OnUartConfigWriteStore(avr_t* avr, uint16_t addr, uint8_t v, void* param);
    static void OnSpdrWrite(avr_t* avr, uint16_t addr, uint8_t v, void* param);
    static uint64_t SpiDone(avr_t* avr, uint64_t when, void* param);
    static uint64_t RxTick(avr_t* avr, uint64_t when, void* param);

    void UpdateUartTiming();
    void UartConfigChanged();
    uint32_t BitCycles() const;
    uint32_t FrameCycles() const;
    int HostBaud() const;
    bool SpeedsAgree(int hostBaud, uint32_t bitCycles);
    void PinsChanged();
    void DriveMiso(bool level);
    uint8_t ChipByte(uint8_t in, bool hardware);
    void StartRx();
    void ReadTerminal();
    void FlushTx();
    void Trace(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    sim::SimConfig config_;
    sim::SimChip chip_;
    FILE* trace_;
    avr_t* avr_ = nullptr;
    avr_spi_t* spi_ = nullptr;
    avr_uart_t* uart_ = nullptr;
    avr_irq_t* spiInput_ = nullptr;
    avr_irq_t* misoPin_ = nullptr;
    int master_ = -1;
    int slave_ = -1;  // kept open: the host's line settings are read from it

    // port B as the firmware drives it
    uint8_t portB_ = 0;
    uint8_t ddrB_ = 0;
    uint8_t portD_ = 0;
    bool resetLevel_ = true;
    bool sckLevel_ = false;
    uint8_t shiftIn_ = 0;
    int bits_ = 0;
    uint8_t shiftOut_ = 0xFF;
    uint64_t lastSckRise_ = 0;
    std::array<uint8_t, 4> instruction_{};
    std::array<uint8_t, 4> answer_{};

    std::deque<uint8_t> rxPending_;
    bool rxRunning_ = false;
    std::deque<TxByte> txPending_;
    std::string txReady_;
    int warnedHostBaud_ = -1;
    uint32_t warnedBitCycles_ = 0;
    RigStats stats_;
};

}  // namespace zelko::rig
