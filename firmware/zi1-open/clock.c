// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock.h"

#include <avr/io.h>

void clock_init(void)
{
    TCCR1A = 0;
    TCCR1B = _BV(CS11) | _BV(CS10);  // F_CPU / 64
    TCNT1 = 0;
}

static void wait_ticks(uint16_t ticks)
{
    const uint16_t start = TCNT1;
    while ((uint16_t)(TCNT1 - start) < ticks) {
    }
}

void wait_us(uint32_t us)
{
    uint32_t ticks = (us + CLOCK_US_PER_TICK - 1) / CLOCK_US_PER_TICK;
    while (ticks > 0) {
        const uint16_t chunk = ticks > 50000u ? 50000u : (uint16_t)ticks;
        wait_ticks(chunk);
        ticks -= chunk;
    }
}

void wait_ms(uint16_t ms)
{
    wait_us((uint32_t)ms * 1000u);
}

void stopwatch_start(stopwatch_t *sw)
{
    sw->last = TCNT1;
    sw->elapsed_us = 0;
}

uint32_t stopwatch_us(stopwatch_t *sw)
{
    const uint16_t now = TCNT1;
    sw->elapsed_us += (uint32_t)(uint16_t)(now - sw->last) * CLOCK_US_PER_TICK;
    sw->last = now;
    return sw->elapsed_us;
}
