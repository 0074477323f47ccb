// SPDX-License-Identifier: GPL-3.0-or-later
// Time on the board: Timer1 runs freely at F_CPU / 64, one tick per 4 us.
#pragma once

#include <stdint.h>

#define CLOCK_US_PER_TICK 4u

void clock_init(void);

// Busy waits.
void wait_us(uint32_t us);
void wait_ms(uint16_t ms);

// A stopwatch; clock_elapsed_us must be called at least every 250 ms while
// it is in use (the timer wraps after 262 ms).
typedef struct {
    uint16_t last;
    uint32_t elapsed_us;
} stopwatch_t;

void stopwatch_start(stopwatch_t *sw);
uint32_t stopwatch_us(stopwatch_t *sw);
