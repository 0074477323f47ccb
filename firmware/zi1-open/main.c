// SPDX-License-Identifier: GPL-3.0-or-later
// ZI1-open: the board side of the ZI1 programmer protocol on an ATmega328P.
//
// The host sends one command byte followed by a fixed number of parameter
// bytes and waits for the reply before it sends the next command. The board
// collects a command's parameters, carries it out, and answers with the fixed
// number of bytes the command has (0x0D for most). Bytes that are not a
// command are ignored; a command whose parameters stop coming for a second is
// dropped.
#include <avr/eeprom.h>
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/wdt.h>
#include <stdbool.h>
#include <stdint.h>
#include <string.h>

#include "board.h"
#include "clock.h"
#include "isp.h"
#include "serial.h"

#define ACK 0x0D
#define POLL_FAILED 0x1B
#define REFUSED 0x15  // a mode packet asking for a line speed the board cannot hold
#define ESC 0x1B

#define PARAMETER_TIMEOUT_US 1000000UL
// After a speed change, a framing error means the host has gone back to the
// base speed (it was left at the higher one). Not in the first moments, when
// the host is re-opening its port.
#define SPEED_SETTLE_US 250000UL
// Polling a self-timed write never gives up before this.
#define MIN_POLL_US 10000UL

// Device codes of the select-device command. The AT89S family has an active
// high reset; every other code is an AVR.
#define CODE_TINY 0
#define CODE_AT89S 1
#define CODE_AT89S8253 12

static const uint32_t speeds[] = {19200, 115200, 230400, 460800, 921600};

static struct {
    uint8_t device_code;
    bool at89;             // family of device_code
    uint32_t pointer;      // byte address of the next block transfer
    uint8_t timing;        // delay code of the 'W' command
    bool polling;          // data polling flag of the mode packet
    uint8_t spi_code;
    uint8_t ext_address;   // extended address byte the AVR target holds
    // Flash writes of an AVR with device code 0: 0 not known yet, 1 the
    // Flash is paged (bytes go into the page buffer), 2 it is written byte
    // by byte (the AT86RF401).
    uint8_t flash_style;
} st;

static stopwatch_t since_speed_change;

// ---- LEDs -----------------------------------------------------------------

static void led(volatile uint8_t *port, uint8_t bit, bool on)
{
    if (on)
        *port |= _BV(bit);
    else
        *port &= (uint8_t)~_BV(bit);
}

static void led_programming(bool on) { led(&LED_PROG_PORT, LED_PROG_BIT, on); }
static void led_error(bool on) { led(&LED_ERROR_PORT, LED_ERROR_BIT, on); }

// ---- Target ---------------------------------------------------------------

// The reset level at which the target runs on its own.
static bool idle_reset_high(void) { return !st.at89; }

static void target_release(void)
{
    isp_release();
    isp_reset(idle_reset_high());
    led_programming(false);
}

static void target_attach(void)
{
    if (!isp_attached())
        isp_attach();
    led_programming(true);
}

// The wait of a self-timed write: the 'W' code counts steps of 1/7 ms up to
// 255, so 255 - 7 * ms gives a wait of ms milliseconds (at most 36.4 ms).
static uint32_t write_wait_us(void)
{
    return (uint32_t)(255 - st.timing) * 1000UL / 7;
}

// Waits for a byte write that the chip times itself. With data polling the
// byte is read back with `read` until it matches; a 0xFF cannot be told from
// a busy chip and is waited for in full. False when polling never saw the
// byte.
static bool await_write(uint8_t read, uint8_t hi, uint8_t lo, uint8_t value)
{
    uint32_t limit = write_wait_us();
    if (!st.polling || value == 0xFF) {
        wait_us(limit);
        return true;
    }
    if (limit < MIN_POLL_US)
        limit = MIN_POLL_US;
    stopwatch_t sw;
    stopwatch_start(&sw);
    do {
        if (isp_instruction(read, hi, lo, 0x00, NULL) == value)
            return true;
    } while (stopwatch_us(&sw) < limit);
    return false;
}

// Whether the AVR's Flash takes bytes one by one rather than a page at a
// time. Of the AVRs the host knows only the AT86RF401 does, and it shares
// device code 0 with paged ATtinys, so its signature tells.
static bool avr_flash_bytewise(void)
{
    if (st.device_code != CODE_TINY)
        return false;
    if (st.flash_style == 0) {
        const uint8_t s1 = isp_instruction(0x30, 0x00, 0x01, 0x00, NULL);
        const uint8_t s2 = isp_instruction(0x30, 0x00, 0x02, 0x00, NULL);
        st.flash_style = (s1 == 0x91 && s2 == 0x81) ? 2 : 1;
    }
    return st.flash_style == 2;
}

// Flash reads of an AVR beyond 128 KiB need the extended address byte; the
// host sends it before its block reads, the board keeps it right for the
// reads that follow the pointer on their own.
static void avr_extended_address(uint32_t address)
{
    const uint8_t e = (uint8_t)(address >> 17);
    if (e != st.ext_address) {
        isp_instruction(0x4D, 0x00, e, 0x00, NULL);
        st.ext_address = e;
    }
}

static uint8_t read_byte(bool flash, uint32_t a)
{
    if (!flash)
        return isp_instruction(0xA0, (uint8_t)(a >> 8), (uint8_t)a, 0x00, NULL);
    if (st.at89)
        return isp_instruction(0x20, (uint8_t)(a >> 8), (uint8_t)a, 0x00, NULL);
    avr_extended_address(a);
    const uint16_t word = (uint16_t)(a >> 1);
    return isp_instruction((a & 1) ? 0x28 : 0x20, (uint8_t)(word >> 8), (uint8_t)word, 0x00,
                           NULL);
}

// One byte of a block write. False when data polling failed.
static bool write_byte(bool flash, uint32_t a, uint8_t d)
{
    const uint8_t hi = (uint8_t)(a >> 8);
    const uint8_t lo = (uint8_t)a;
    if (!flash) {
        // EEPROM: every family erases and writes each byte by itself.
        isp_instruction(0xC0, hi, lo, d, NULL);
        return await_write(0xA0, hi, lo, d);
    }
    if (st.at89) {
        // Flash only changes ones to zeros: a 0xFF leaves the byte as it is.
        if (d == 0xFF)
            return true;
        isp_instruction(0x40, hi, lo, d, NULL);
        return await_write(0x20, hi, lo, d);
    }
    const uint16_t word = (uint16_t)(a >> 1);
    const uint8_t high_byte = a & 1;
    if (!avr_flash_bytewise()) {
        // Into the page buffer, at the byte's place in its page; the host
        // writes the page with its own instruction.
        isp_instruction(high_byte ? 0x48 : 0x40, (uint8_t)(word >> 8), (uint8_t)word, d, NULL);
        return true;
    }
    if (d == 0xFF)
        return true;
    isp_instruction(high_byte ? 0x48 : 0x40, (uint8_t)(word >> 8), (uint8_t)word, d, NULL);
    return await_write(high_byte ? 0x28 : 0x20, (uint8_t)(word >> 8), (uint8_t)word, d);
}

// ---- Commands ---------------------------------------------------------------

static uint8_t params[1 + 255];

static void reply(uint8_t b) { serial_write(b); }

static void command_write_block(bool flash)
{
    const uint8_t n = params[0];
    bool ok = true;
    for (uint8_t i = 0; i < n; ++i, ++st.pointer) {
        if (ok && !write_byte(flash, st.pointer, params[1 + i]))
            ok = false;
    }
    if (!ok)
        led_error(true);
    reply(ok ? ACK : POLL_FAILED);
}

static void command_read_block(bool flash)
{
    const uint8_t n = params[0];
    for (uint8_t i = 0; i < n; ++i, ++st.pointer)
        serial_write(read_byte(flash, st.pointer));
}

// AVR Programming Enable. A chip that did not fall into step answers the
// echo (0x53) in the wrong place; it gets another reset pulse and another try.
static void avr_programming_enable(uint8_t b2, uint8_t b3)
{
    for (uint8_t attempt = 0; attempt < 5; ++attempt) {
        uint8_t echo;
        isp_instruction(0xAC, 0x53, b2, b3, &echo);
        if (echo == 0x53)
            break;
        isp_reset(true);
        wait_ms(1);
        isp_reset(false);
        wait_ms(20);
    }
    st.ext_address = 0;
    st.flash_style = 0;
}

static void command_instruction(void)
{
    const uint8_t b0 = params[0], b1 = params[1], b2 = params[2], b3 = params[3];
    if (b0 == 0xAC && b1 == 0x53 && !st.at89) {
        avr_programming_enable(b2, b3);
    } else {
        isp_instruction(b0, b1, b2, b3, NULL);
        if (b0 == 0x4D)
            st.ext_address = b2;
        if (b0 == 0xAC && (b1 & 0xE0) == 0x80)
            wait_ms(st.at89 ? 500 : 20);  // chip erase
        else if (b0 == 0xAC && b1 != 0x53)
            wait_ms(10);  // lock or fuse write
    }
    reply(ACK);
}

static void command_mode(void)
{
    const uint8_t index = params[0];
    if (index >= sizeof speeds / sizeof speeds[0] || !serial_speed_supported(speeds[index])) {
        // Nothing changes. The host knows this answer from this board and
        // asks again for 115200; any other host takes anything but 0x0D as
        // a failed switch and leaves the session at the base speed.
        reply(REFUSED);
        return;
    }
    st.spi_code = params[1];
    st.polling = params[2] != 0;
    isp_set_clock(st.spi_code);
    reply(ACK);
    if (serial_speed() != speeds[index]) {
        serial_set_speed(speeds[index]);
        stopwatch_start(&since_speed_change);
    }
}

static void command_select_device(void)
{
    st.device_code = params[0];
    st.at89 = st.device_code == CODE_AT89S || st.device_code == CODE_AT89S8253;
    st.flash_style = 0;
    if (!isp_attached())
        isp_reset(idle_reset_high());
    reply(ACK);
}

static void command_board_name(void)
{
    static const char name[] = BOARD_NAME;
    reply((uint8_t)(sizeof name - 1));
    serial_write_block((const uint8_t *)name, (uint8_t)(sizeof name - 1));
    reply(ACK);
}

// The serial number is the first five bytes of the board's own EEPROM
// (FF FF FF FF FF on a new board; write your own with avrdude).
static void command_serial_number(void)
{
    uint8_t serial[5];
    eeprom_read_block(serial, (const void *)0, sizeof serial);
    serial_write_block(serial, sizeof serial);
    reply(ACK);
}

static void execute(uint8_t c)
{
    switch (c) {
    case '%':
        led_error(false);
        reply('+');
        break;
    case '@':
        serial_write_block((const uint8_t *)BOARD_VERSION, 3);
        break;
    case '&':
        command_select_device();
        break;
    case ':':
        st.pointer = ((uint32_t)params[0] << 8) | params[1];
        reply(ACK);
        break;
    case '#':
        command_mode();
        break;
    case 'Q':
        target_attach();
        reply(ACK);
        break;
    case 'L':
        target_attach();
        if (isp_reset_is_high()) {
            isp_reset(false);
            wait_ms(20);  // the chip wants this long after the pulse
        }
        reply(ACK);
        break;
    case 'U':
        target_attach();
        isp_reset(true);
        reply(ACK);
        break;
    case '+':
        target_attach();
        if (st.at89) {
            // RST high puts an AT89S into programming; from low for a fresh start.
            if (isp_reset_is_high()) {
                isp_reset(false);
                wait_ms(1);
            }
            isp_reset(true);
            wait_ms(20);
        }
        reply(ACK);
        break;
    case '4':
        command_instruction();
        break;
    case '5':
        reply(isp_instruction(params[0], params[1], params[2], 0x00, NULL));
        break;
    case '3':
        // The AT89S chip erase; the parameters are not needed to carry it out.
        isp_instruction(0xAC, 0x80, 0x00, 0x00, NULL);
        wait_ms(500);
        reply(ACK);
        break;
    case '-':
        target_release();
        reply(ACK);
        break;
    case '?':
        command_board_name();
        break;
    case 'N':
        command_serial_number();
        break;
    case 'W':
        st.timing = params[0];
        reply(ACK);
        break;
    case '{':
    case '>':
        command_write_block(c == '{');
        break;
    case '}':
    case '<':
        command_read_block(c == '}');
        break;
    case '^':
        // No firmware upload through the host: this board is programmed
        // with its own bootloader.
        reply('-');
        break;
    case ESC:
    default:
        break;
    }
}

// Parameter bytes of a command; -1 for bytes that are not commands, 255 for
// the block writes, whose first parameter counts the rest.
static int16_t parameter_count(uint8_t c)
{
    switch (c) {
    case '%': case '@': case 'Q': case 'L': case 'U': case '+': case '-': case '?':
    case 'N': case '^': case ESC:
        return 0;
    case '&': case 'W': case '}': case '<':
        return 1;
    case ':':
        return 2;
    case '#': case '5':
        return 3;
    case '4': case '3':
        return 4;
    case '{': case '>':
        return 255;
    default:
        return -1;
    }
}

// Back to the base speed when the host talks at it, and out of any session
// it abandoned.
static void check_line(void)
{
    if (!serial_take_line_error())
        return;
    if (serial_speed() != 19200 && stopwatch_us(&since_speed_change) >= SPEED_SETTLE_US) {
        serial_set_speed(19200);
        serial_discard_input();
        target_release();
        led_error(true);
    }
}

int main(void)
{
    MCUSR = 0;
    wdt_disable();
    LED_READY_DDR |= _BV(LED_READY_BIT);
    LED_PROG_DDR |= _BV(LED_PROG_BIT);
    LED_ERROR_DDR |= _BV(LED_ERROR_BIT);
    st.timing = 0xFF;
    clock_init();
    isp_init();
    serial_init();
    stopwatch_start(&since_speed_change);
    sei();
    led(&LED_READY_PORT, LED_READY_BIT, true);

    for (;;) {
        check_line();
        if (since_speed_change.elapsed_us < SPEED_SETTLE_US)
            stopwatch_us(&since_speed_change);
        if (!serial_available())
            continue;
        const uint8_t c = serial_read();
        const int16_t count = parameter_count(c);
        if (count < 0)
            continue;
        // Collect the parameters.
        uint16_t need = (uint16_t)count;
        uint16_t got = 0;
        bool complete = true;
        stopwatch_t sw;
        stopwatch_start(&sw);
        while (got < need) {
            if (!serial_available()) {
                if (stopwatch_us(&sw) >= PARAMETER_TIMEOUT_US) {
                    complete = false;
                    break;
                }
                continue;
            }
            params[got++] = serial_read();
            stopwatch_start(&sw);
            if (count == 255 && got == 1)
                need = 1 + (uint16_t)params[0];
        }
        if (!complete) {
            led_error(true);
            continue;
        }
        execute(c);
    }
}
