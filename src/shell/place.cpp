/*
 * Turns a pin count or a placement code into a single ShowSocket call on the UI, and keeps no
 * state of its own.
 */
#include "shell/place.h"

#include <string>

#include "shell/ui_services.h"

namespace {

struct Placement {
  int code;
  int firstRow;
  int pinCount;
};

constexpr Placement kPlacements[] = {
    {23, 18, 6}, {24, 17, 8}, {27, 14, 14}, {28, 13, 16}, {29, 12, 18}, {30, 11, 20}, {32, 9, 24},  {34, 7, 28},
    {35, 7, 28}, {36, 5, 32}, {40, 1, 40},  {41, 48, 48}, {42, 47, 48}, {43, 46, 48}, {44, 45, 48},
};

std::string PinCaption(int pins) { return std::to_string(pins) + " Пин"; }

}  // namespace

void ShowChipInSocket(int firstRow, int pinCount, int noRaise, int pin1) {
  Ui().ShowSocket(firstRow, pinCount, noRaise == 0, pin1, PinCaption(pinCount));
}

// The last pins land on row 20: 8 pins start at 21 - 4 = 17.
void ShowChipPins(int pinCount) { ShowChipInSocket(21 - pinCount / 2, pinCount, 1, 0); }

void ShowChipByCode(int code) {
  // The caption follows the code even where no chip is drawn (codes 41 to 44 read 42 to 48).
  const std::string caption = PinCaption(2 * code - 40);
  for (const Placement& p : kPlacements) {
    if (p.code == code) {
      // Code 23 alone raises the page; the other codes leave it where it is.
      Ui().ShowSocket(p.firstRow, p.pinCount, code == 23, 0, caption);
      return;
    }
  }
  Ui().ShowSocket(0, 0, false, 0, caption);
}
