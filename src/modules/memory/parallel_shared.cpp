/*
 * Queues idle bytes and bus-sequence selections for the programmer, both depending on the
 * firmware's major digit, and vets a write's start address.
 */
#include "modules/memory/parallel_shared.h"

#include <cstdio>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"

void PadZeroBytes(int n) {
  if (n < 0) n = 0;
  // Added after the clamp, so a negative n still queues two bytes here.
  if (FirmwareMajor() >= '3') n += 2;
  for (int i = 0; i < n; ++i) PutCmd1(0x00);
}

bool CheckStartAlignment(const int32_t* range, int unit) {
  const int64_t start = range[0];
  const int64_t bufferStart = range[2];
  // Tested first, since start % 0 below would be undefined.
  if (unit == 0) {
    // No unit to align to: nothing may be written, and the write must not pass for done.
    ErrorFlag = 1;
    return false;
  }
  if (unit == 2) {
    if (start % 2 == 0 && bufferStart % 2 == 0) return true;
    LogLine("Стартовый адрес должен быть четным!");
    ErrorFlag = 1;
    return false;
  }
  // The buffer start is not tested here: with unit 128, start 0x180 passes and 0x1C0 is refused.
  if (start % unit == 0) return true;
  char text[160];
  std::snprintf(text, sizeof text,
                "Старт. адрес должен быть кратен сектору  (0x%2x)!*起始地址设置必须为扇区的整倍数(0x%2x)！",
                static_cast<unsigned>(unit), static_cast<unsigned>(unit));
  LogLine(text);
  ErrorFlag = 1;
  return false;
}

void SelectBusMode(uint8_t code) {
  if (FirmwareMajor() >= '5' && code == 0) return;
  // The code fills the high four bits above a fixed 7: code 3 writes 0x37.
  WritePort(2, static_cast<uint8_t>(code * 16 + 7));
  SetControlLine(4);
  ClearControlLine(4);
}
