// SPDX-License-Identifier: GPL-3.0-or-later
// A small firmware that lets the rig's tests drive the board's pins directly:
//   'E' x            echo x
//   'R' level        RESET (PB2) driven to level, answers 'r'
//   'H' b0 b1 b2 b3  four bytes through the hardware SPI (SCK 2 MHz), answers the four read
//   'S' b0 b1 b2 b3  the same bit by bit on the port pins (SPI off)
//   'h' b            one byte through the hardware SPI, answers the byte read
//   'W'              busy for 20 ms without reading, then reads what waits and
//                    answers how many bytes it found
//   'B'              answers 'b', then the line runs at 115200 bit/s
#include <avr/io.h>
#include <util/delay.h>
#include <stdint.h>

static void Put(uint8_t b)
{
    while (!(UCSR0A & (1 << UDRE0)))
        ;
    UDR0 = b;
}

static uint8_t Get(void)
{
    while (!(UCSR0A & (1 << RXC0)))
        ;
    return UDR0;
}

static uint8_t HardwareByte(uint8_t out)
{
    SPCR = (1 << SPE) | (1 << MSTR) | (1 << SPR0);
    SPSR = (1 << SPI2X);
    SPDR = out;
    while (!(SPSR & (1 << SPIF)))
        ;
    return SPDR;
}

static uint8_t SoftwareByte(uint8_t out)
{
    SPCR = 0;
    uint8_t in = 0;
    for (uint8_t i = 0; i < 8; ++i) {
        if (out & 0x80)
            PORTB |= (1 << PB3);
        else
            PORTB &= ~(1 << PB3);
        out <<= 1;
        for (volatile uint8_t d = 0; d < 8; ++d)
            ;
        PORTB |= (1 << PB5);
        in = (uint8_t)((in << 1) | ((PINB >> PB4) & 1));
        for (volatile uint8_t d = 0; d < 8; ++d)
            ;
        PORTB &= ~(1 << PB5);
    }
    return in;
}

int main(void)
{
    DDRB = (1 << PB2) | (1 << PB3) | (1 << PB5) | (1 << PB1);
    PORTB = (1 << PB2) | (1 << PB1);
    UBRR0H = 0;
    UBRR0L = 51;  // 19200 bit/s
    UCSR0B = (1 << RXEN0) | (1 << TXEN0);
    UCSR0C = (1 << UCSZ01) | (1 << UCSZ00);
    for (;;) {
        const uint8_t c = Get();
        if (c == 'E') {
            Put(Get());
        } else if (c == 'R') {
            if (Get())
                PORTB |= (1 << PB2);
            else
                PORTB &= ~(1 << PB2);
            Put('r');
        } else if (c == 'H' || c == 'S') {
            uint8_t b[4];
            for (uint8_t i = 0; i < 4; ++i)
                b[i] = Get();
            for (uint8_t i = 0; i < 4; ++i)
                b[i] = c == 'H' ? HardwareByte(b[i]) : SoftwareByte(b[i]);
            for (uint8_t i = 0; i < 4; ++i)
                Put(b[i]);
        } else if (c == 'h') {
            Put(HardwareByte(Get()));
        } else if (c == 'W') {
            _delay_ms(20);
            uint8_t n = 0;
            while (UCSR0A & (1 << RXC0)) {
                (void)UDR0;
                ++n;
            }
            Put(n);
        } else if (c == 'B') {
            Put('b');
            UCSR0A |= (1 << TXC0);
            while (!(UCSR0A & (1 << TXC0)))
                ;
            UBRR0L = 16;  // with U2X: 115200 bit/s
            UCSR0A = (1 << U2X0);
        }
    }
}
