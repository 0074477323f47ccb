// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/atomic.h>

static volatile uint8_t rx_ring[256];
static volatile uint8_t rx_head;  // written by the interrupt
static volatile uint8_t rx_tail;  // written by the main loop
static volatile bool line_error;
static bool sent_any;
static uint32_t speed;

ISR(USART_RX_vect)
{
    const uint8_t status = UCSR0A;
    const uint8_t b = UDR0;
    if (status & (_BV(FE0) | _BV(DOR0))) {
        line_error = true;
        if (status & _BV(FE0))
            return;
    }
    const uint8_t next = (uint8_t)(rx_head + 1);
    if (next == rx_tail) {
        line_error = true;  // full: the byte is lost
        return;
    }
    rx_ring[rx_head] = b;
    rx_head = next;
}

bool serial_speed_supported(uint32_t baud)
{
    return baud == 19200 || baud == 115200;
}

static uint16_t divisor(uint32_t baud)
{
    // UBRR with U2X: F_CPU / (8 * baud) - 1, rounded
    return (uint16_t)((F_CPU + 4 * baud) / (8 * baud) - 1);
}

void serial_init(void)
{
    speed = 19200;
    UCSR0A = _BV(U2X0);
    UBRR0 = divisor(speed);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);  // 8N1
    UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
}

void serial_set_speed(uint32_t baud)
{
    if (sent_any)
        while (!(UCSR0A & _BV(TXC0))) {
        }
    UBRR0 = divisor(baud);
    speed = baud;
}

uint32_t serial_speed(void)
{
    return speed;
}

bool serial_available(void)
{
    return rx_head != rx_tail;
}

uint8_t serial_read(void)
{
    while (rx_head == rx_tail) {
    }
    const uint8_t b = rx_ring[rx_tail];
    rx_tail = (uint8_t)(rx_tail + 1);
    return b;
}

void serial_write(uint8_t b)
{
    while (!(UCSR0A & _BV(UDRE0))) {
    }
    UDR0 = b;
    // With this byte pending, a transmit-complete flag left by the one before
    // it is stale: clear it (written as one) so that serial_set_speed waits
    // for this byte.
    UCSR0A = _BV(U2X0) | _BV(TXC0);
    sent_any = true;
}

void serial_write_block(const uint8_t *data, uint8_t n)
{
    while (n--)
        serial_write(*data++);
}

void serial_discard_input(void)
{
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
    {
        rx_tail = rx_head;
    }
}

bool serial_take_line_error(void)
{
    bool e;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
    {
        e = line_error;
        line_error = false;
    }
    return e;
}
