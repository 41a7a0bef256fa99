// Where the chip goes: the socket drawing on the placement page, as modules ask
// for it at selection.
#pragma once

// The chip of pinCount pins from socket row firstRow; noRaise keeps the page
// where it is; pin1 0 marks pin 1 at the top, 1 at the bottom.
void ShowChipInSocket(int firstRow, int pinCount, int noRaise, int pin1);
// The chip of pinCount pins centred in the socket, the page left where it is.
void ShowChipPins(int pinCount);

// A placement code (the VCC pin of a byte-wide chip, among others): 32, 34 and
// 36 for 24-, 28- and 32-pin chips at the socket's lower end. An unknown code
// draws no chip and only sets the caption.
void ShowChipByCode(int code);
