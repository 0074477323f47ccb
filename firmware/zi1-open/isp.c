// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp.h"

#include <avr/io.h>
#include <util/delay_basic.h>

#include "board.h"

static bool soft;            // bit-banged SPI
static uint8_t spcr_bits;    // SPR1:0 for the hardware SPI
static uint8_t spsr_bits;    // SPI2X
static uint16_t half_loops;  // software SPI: half a period in 4-cycle loops
static bool attached;

void isp_init(void)
{
    SPCR = 0;
    // Level first, then direction: the line must not dip at power-up.
    PORTB |= _BV(ISP_RESET);  // an AVR target runs until a session starts
    DDRB |= _BV(ISP_RESET);
    DDRB &= (uint8_t) ~(_BV(ISP_MOSI) | _BV(ISP_SCK) | _BV(ISP_MISO));
    PORTB &= (uint8_t) ~(_BV(ISP_MOSI) | _BV(ISP_SCK) | _BV(ISP_MISO));
    isp_set_clock(0x03);  // the slowest until the host says otherwise
}

static void start_spi(void)
{
    if (soft) {
        SPCR = 0;
    } else {
        SPSR = spsr_bits;
        SPCR = _BV(SPE) | _BV(MSTR) | spcr_bits;  // mode 0, MSB first
    }
}

uint32_t isp_period_ns(uint8_t code)
{
    switch (code & 0x83) {
    case 0x80: return 500;
    case 0x00: return 1000;
    case 0x81: return 2000;
    case 0x01: return 4000;
    case 0x82: return 8000;
    case 0x02: return 16000;
    default: return 150000;
    }
}

void isp_set_clock(uint8_t code)
{
    soft = false;
    spsr_bits = 0;
    switch (code & 0x83) {
    case 0x80: spcr_bits = _BV(SPR0); spsr_bits = _BV(SPI2X); break;  // F_CPU/8
    case 0x00: spcr_bits = _BV(SPR0); break;                          // F_CPU/16
    case 0x81: spcr_bits = _BV(SPR1); spsr_bits = _BV(SPI2X); break;  // F_CPU/32
    case 0x01: spcr_bits = _BV(SPR1); break;                          // F_CPU/64
    case 0x82: spcr_bits = _BV(SPR1) | _BV(SPR0); break;              // F_CPU/128
    default:
        soft = true;
        spcr_bits = 0;
        break;
    }
    if (soft) {
        // Half a period in loops of 4 cycles (0.25 us at 16 MHz); the bit
        // handling around the loops makes the period a little longer, never
        // shorter.
        const uint32_t half_ns = isp_period_ns(code) / 2;
        half_loops = (uint16_t)(half_ns * (F_CPU / 1000000UL) / 4000UL);
    }
    if (attached)
        start_spi();
}

void isp_attach(void)
{
    PORTB &= (uint8_t) ~(_BV(ISP_MOSI) | _BV(ISP_SCK));
    DDRB |= _BV(ISP_MOSI) | _BV(ISP_SCK);
    start_spi();
    attached = true;
}

void isp_release(void)
{
    SPCR = 0;
    DDRB &= (uint8_t) ~(_BV(ISP_MOSI) | _BV(ISP_SCK));
    PORTB &= (uint8_t) ~(_BV(ISP_MOSI) | _BV(ISP_SCK));
    attached = false;
}

bool isp_attached(void)
{
    return attached;
}

void isp_reset(bool high)
{
    if (high)
        PORTB |= _BV(ISP_RESET);
    else
        PORTB &= (uint8_t) ~_BV(ISP_RESET);
}

bool isp_reset_is_high(void)
{
    return (PORTB & _BV(ISP_RESET)) != 0;
}

uint8_t isp_transfer(uint8_t out)
{
    if (!soft) {
        SPDR = out;
        while (!(SPSR & _BV(SPIF))) {
        }
        return SPDR;
    }
    // Mode 0: the data line is set while SCK is low, both sides sample on the
    // rising edge, the chip changes its output after the falling edge.
    uint8_t in = 0;
    for (uint8_t i = 0; i < 8; ++i) {
        if (out & 0x80)
            PORTB |= _BV(ISP_MOSI);
        else
            PORTB &= (uint8_t) ~_BV(ISP_MOSI);
        out <<= 1;
        _delay_loop_2(half_loops);
        PORTB |= _BV(ISP_SCK);
        in = (uint8_t)(in << 1);
        if (PINB & _BV(ISP_MISO))
            in |= 1;
        _delay_loop_2(half_loops);
        PORTB &= (uint8_t) ~_BV(ISP_SCK);
    }
    return in;
}

uint8_t isp_instruction(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t *third)
{
    isp_transfer(b0);
    isp_transfer(b1);
    const uint8_t r2 = isp_transfer(b2);
    if (third)
        *third = r2;
    return isp_transfer(b3);
}
