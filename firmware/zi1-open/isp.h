// SPDX-License-Identifier: GPL-3.0-or-later
// The target's programming lines: RESET, and MOSI/MISO/SCK driven by the
// hardware SPI master for fast clocks or bit-banged for slow ones.
#pragma once

#include <stdbool.h>
#include <stdint.h>

void isp_init(void);

// The SPI clock of a mode packet's code. Bit 7 and bits 0-1 give the period:
// 0x80 0.5 us, 0x00 1 us, 0x81 2 us, 0x01 4 us, 0x82 8 us (hardware SPI at
// F_CPU/8 ... F_CPU/128), 0x02 16 us, 0x03 and 0x83 150 us (software). Other
// bits are ignored. Takes effect at once when the lines are driven.
void isp_set_clock(uint8_t code);
// The SCK period in nanoseconds the board actually runs at for a code.
uint32_t isp_period_ns(uint8_t code);

// Drives MOSI and SCK (low) and starts the SPI; releases them (inputs, SPI off).
void isp_attach(void);
void isp_release(void);
bool isp_attached(void);

void isp_reset(bool high);
bool isp_reset_is_high(void);

uint8_t isp_transfer(uint8_t out);
// A four-byte instruction. Returns the fourth byte the chip shifts out; the
// third goes to *third when it is not NULL.
uint8_t isp_instruction(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t *third);
