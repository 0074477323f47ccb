// SPDX-License-Identifier: GPL-3.0-or-later
// The host line on USART0: received bytes go through a ring filled by the
// receive interrupt; bytes are sent by waiting for the data register.
#pragma once

#include <stdbool.h>
#include <stdint.h>

void serial_init(void);

// Line speeds the board holds within 2.5 % at 16 MHz (U2X on):
// 19200 (+0.2 %) and 115200 (+2.1 %). False for any other speed.
bool serial_speed_supported(uint32_t baud);
// Waits until the last byte has left the shift register, then changes speed.
void serial_set_speed(uint32_t baud);
uint32_t serial_speed(void);

bool serial_available(void);
uint8_t serial_read(void);
void serial_write(uint8_t b);
void serial_write_block(const uint8_t *data, uint8_t n);
// Drops whatever has been received and not read yet.
void serial_discard_input(void);

// Set by the receive interrupt when a byte arrived with a framing error (such
// bytes are dropped) or the ring was full; cleared by reading it.
bool serial_take_line_error(void);
