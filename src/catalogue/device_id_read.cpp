// The identification read of byte-wide memories that the catalogue holds for
// the memory modules: apart from the list files, as it drives the programmer.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "catalogue/device_id_read.h"
#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/power_pins.h"

bool FetchDeviceIdBytes(int vccPin, int holdHighPin) {
  constexpr uint8_t kLongWait = 0x1B;
  constexpr uint8_t kLatchDataPort = 0x03;  // the data port into the next reply byte
  SetGndPin(20);
  SetVppLevel(12500);
  PutCmd1(kLongWait);
  SetAllPins(0);

  // Chip pin 1 of 32- and 28-pin parts: the EPROMs' VPP, which must sit at VCC to read.
  SetPinHigh(5);
  SetPinHigh(7);
  // /PGM of the 2764 and 27128 (A14 of the others): the signature is read with it high.
  SetPinHigh(33);
  // WE of 32-pin flash (PGM or A18 of the EPROMs): a flash keeps its outputs off while WE is low.
  SetPinHigh(35);
  SetPinHigh(36);
  // A pin the chip's family needs high to answer at all (a reset input).
  if (holdHighPin != 0) SetPinHigh(holdHighPin);
  SetVccPin(vccPin);
  // No 12 V on A9 of a chip whose supply is not good.
  if (!CheckPower()) {
    SetVppPin(0);
    SetVccPin(0);
    return false;
  }
  SetPortMode(12);
  WritePort(2, 0xFF);
  SetVppPin(30);

  SetPinLow(16);  // A0 low: manufacturer
  PutCmd1(kLatchDataPort);
  SetPinHigh(16);  // A0 high: device
  PutCmd1(kLatchDataPort);
  SetPinLow(16);
  SetPinHigh(15);
  PutCmd1(kLatchDataPort);
  ReadReply64(ReplyBuffer);
  const uint8_t read[4] = {ReplyBuffer[0], ReplyBuffer[1], 0, 0};
  std::copy(std::begin(read), std::end(read), LastReadId);

  SetVppPin(0);
  SetVccPin(0);
  return true;
}

int32_t ReadDeviceIdBytes(int vccPin, int holdHighPin) {
  if (!FetchDeviceIdBytes(vccPin, holdHighPin)) return 0;
  const uint8_t maker = LastReadId[0];
  const uint8_t device = LastReadId[1];
  char text[8];
  std::snprintf(text, sizeof text, "%02x,%02x", maker, device);
  LogLine(text);
  return maker + 256 * device;
}
