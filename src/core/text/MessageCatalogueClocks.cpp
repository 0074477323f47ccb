// SPDX-License-Identifier: GPL-3.0-or-later
// The clock-source texts, ids 2600 up (named in core/text/MessageIds.h).
// Same rule as the other tables: both columns carry the same printf
// conversions in the same order.
//
// The descriptions are read both on their own ("Clock: CKSEL 0010, SUT 10 —
// the internal RC oscillator, 8 MHz") and as the object of "selects"; the
// Russian ones are therefore all masculine nouns, whose accusative is the
// nominative.
#include <iterator>

#include "core/text/Messages.h"

namespace zelko {
namespace {

// Each row pairs one catalogue id with its English and Russian text. Ids 2600 to 2633 are clock
// descriptions with no conversions, matching their MessageId<0> constants. Ids 2640 to 2643 are
// the line formats; their %s count must equal the constant's argument count. For example, 2641
// takes two and is MessageId<2>, while 2642 takes one. Row 2633 begins with ", " so it can follow
// a description, as in "the internal RC oscillator, 8 MHz, divided by 8 at start-up (CKDIV8)". Ids
// 2634 to 2639 have no row.
const CatalogueRow kClockRows[] = {
    {2600, "no clock-select fuses", "нет fuse-битов выбора тактового генератора"},
    {2601, "an external clock on XTAL1", "внешний тактовый сигнал на выводе XTAL1"},
    {2602, "an external clock on CLKI", "внешний тактовый сигнал на выводе CLKI"},
    {2603, "the internal RC oscillator, 1 MHz", "внутренний RC-генератор, 1 МГц"},
    {2604, "the internal RC oscillator, 2 MHz", "внутренний RC-генератор, 2 МГц"},
    {2605, "the internal RC oscillator, 4 MHz", "внутренний RC-генератор, 4 МГц"},
    {2606, "the internal RC oscillator, 8 MHz", "внутренний RC-генератор, 8 МГц"},
    {2607, "the internal RC oscillator, 4.8 MHz", "внутренний RC-генератор, 4,8 МГц"},
    {2608, "the internal RC oscillator, 9.6 MHz", "внутренний RC-генератор, 9,6 МГц"},
    {2609, "the calibrated internal RC oscillator", "калиброванный внутренний RC-генератор"},
    {2610, "the internal RC oscillator in ATtiny15 compatibility mode, 1.6 MHz system clock",
     "внутренний RC-генератор в режиме совместимости с ATtiny15, системная частота 1,6 МГц"},
    {2611, "the internal 128 kHz oscillator", "внутренний генератор 128 кГц"},
    {2612, "the internal 32 kHz ultra-low-power oscillator",
     "внутренний сверхмаломощный генератор 32 кГц"},
    {2613, "an external RC oscillator, up to 0.9 MHz", "внешний RC-генератор, до 0,9 МГц"},
    {2614, "an external RC oscillator, 0.9–3 MHz", "внешний RC-генератор, 0,9–3 МГц"},
    {2615, "an external RC oscillator, 3–8 MHz", "внешний RC-генератор, 3–8 МГц"},
    {2616, "an external RC oscillator, 8–12 MHz", "внешний RC-генератор, 8–12 МГц"},
    {2617, "a low-frequency crystal, 32.768 kHz", "часовой кварцевый резонатор 32,768 кГц"},
    {2618, "a low-frequency crystal, 32.768 kHz (a reserved combination on ATmega16U2/32U2)",
     "часовой кварцевый резонатор 32,768 кГц (у ATmega16U2/32U2 эта комбинация зарезервирована)"},
    {2619, "a ceramic resonator, 0.4–0.9 MHz", "керамический резонатор, 0,4–0,9 МГц"},
    {2620, "a crystal or ceramic resonator, 0.9–3 MHz",
     "кварцевый или керамический резонатор, 0,9–3 МГц"},
    {2621, "a crystal or ceramic resonator, 3–8 MHz",
     "кварцевый или керамический резонатор, 3–8 МГц"},
    {2622, "a crystal or ceramic resonator, 8–16 MHz",
     "кварцевый или керамический резонатор, 8–16 МГц"},
    {2623, "a crystal or ceramic resonator, 8 MHz and above",
     "кварцевый или керамический резонатор, от 8 МГц"},
    {2624, "a crystal or ceramic resonator, 1–16 MHz (CKOPT programmed)",
     "кварцевый или керамический резонатор, 1–16 МГц (CKOPT запрограммирован)"},
    {2625, "a crystal on the full-swing oscillator, 0.4–20 MHz",
     "кварцевый резонатор на генераторе с полным размахом, 0,4–20 МГц"},
    {2626, "a crystal on the full-swing oscillator, 0.4–16 MHz",
     "кварцевый резонатор на генераторе с полным размахом, 0,4–16 МГц"},
    {2627, "the PLL, 16 MHz, fed by the internal RC oscillator",
     "генератор PLL, 16 МГц, от внутреннего RC-генератора"},
    {2628, "the PLL, 16 MHz, fed by a crystal on XTAL1/XTAL2",
     "генератор PLL, 16 МГц, от кварцевого резонатора на XTAL1/XTAL2"},
    {2629, "the PLL, 16 MHz, fed by an external clock on XTAL1",
     "генератор PLL, 16 МГц, от внешнего тактового сигнала на XTAL1"},
    {2630, "a crystal or ceramic resonator on XTAL1/XTAL2, also feeding the PLL",
     "кварцевый или керамический резонатор на XTAL1/XTAL2, он же вход PLL"},
    {2631, "the radio transceiver's 16 MHz crystal",
     "кварцевый резонатор 16 МГц радиоприёмопередатчика"},
    {2632, "a reserved combination", "зарезервированный вариант"},
    {2633, ", divided by 8 at start-up (CKDIV8)", ", частота делится на 8 при запуске (CKDIV8)"},

    {2640, "Clock: %s — %s", "Тактирование: %s — %s"},
    {2641, "%s selects %s: without one the chip stops answering",
     "%s выбирает %s: без него микросхема перестанет отвечать"},
    {2642, "%s is a reserved combination: the chip may stop answering",
     "%s — зарезервированная комбинация: микросхема может перестать отвечать"},
    {2643, "Clock: %s", "Тактирование: %s"},
};

}  // namespace

// Returns a read-only view of the table rather than a copy. The table has static storage, so the
// span stays valid for the whole run and callers may keep it. Rows come in the order written
// above, which here is ascending by id.
std::span<const CatalogueRow> ClockMessages()
{
    // std::size takes the element count from the array type at compile time. A row added to
    // kClockRows is therefore covered by the span without touching this function.
    return {kClockRows, std::size(kClockRows)};
}

}  // namespace zelko
