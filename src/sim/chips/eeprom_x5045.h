// Source: the maker's X5043/X5045 data sheet (and the X4043/45 sibling's for
// behaviour at low supply). Documented below unless marked.
//
// X5045/X5043 supervisory chips: a 512-byte SPI EEPROM (A8 in bit 3 of READ
// and WRITE, 16-byte pages) beside a power-on reset and a watchdog. Their
// status register holds WIP (0), WEL (1), BP0/BP1 (2-3: nothing, 0x180 up,
// 0x100 up, all protected) and the nonvolatile watchdog period WD0/WD1 (4-5);
// WEL clears when a write or status write ends. WP# low refuses every
// nonvolatile write. The reset output and the watchdog timer (restarted by
// CS#) are not modelled: programming never sees them. X5045 and X5043 differ
// only in the reset's polarity, so they are the same model here.
// Unconfirmed: the supply window is the 5 V version's 4.5..5.5 V; its reset
// threshold may be 4.63 V, and the sibling takes no command below its
// threshold, so a chip of that threshold may refuse a run between 4.5 and
// 4.63 V that the model accepts. The write time's maximum is unsourced (the
// data sheet gives 5 ms typical).
#pragma once

#include <vector>

#include "sim/chips/eeprom_25.h"

// "X5045", "X5043" in DIP8 (25-series pin-out, RESET on pin 7 where HOLD# is);
// "X5045V14", "X5043V14" in the 14-pin package (1 CS#, 2 SO, 6 WP#, 7 VSS,
// 8 SI, 9 SCK, 14 VCC).
const std::vector<Eeprom25Part>& X5045Parts();
