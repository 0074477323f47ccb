// SPDX-License-Identifier: GPL-3.0-or-later
// The open ZI1-compatible board: an ATmega328P at 16 MHz (Arduino Nano or
// Uno). What is wired where, and what the board tells the host about itself.
#pragma once

#include <avr/io.h>

// Target ISP lines, all on port B.
#define ISP_RESET PB2  // D10; also the SPI's SS, so it stays an output
#define ISP_MOSI PB3   // D11
#define ISP_MISO PB4   // D12
#define ISP_SCK PB5    // D13

// LEDs, active high.
#define LED_READY_PORT PORTB
#define LED_READY_DDR DDRB
#define LED_READY_BIT PB1  // D9
#define LED_PROG_PORT PORTD
#define LED_PROG_DDR DDRD
#define LED_PROG_BIT PD7  // D7
#define LED_ERROR_PORT PORTB
#define LED_ERROR_DDR DDRB
#define LED_ERROR_BIT PB0  // D8

// The version the host requires, and the name the host recognises this board
// by: it caps the line speed at 115200 bit/s and offers no firmware update
// for a board whose name begins with "ZI1-open".
#define BOARD_VERSION "10c"
#define BOARD_NAME "ZI1-open 328P"
