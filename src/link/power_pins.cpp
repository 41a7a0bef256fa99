/*
 * Turns requests about supply levels, socket pins and switches into command bytes for the
 * programmer, choosing codes by model and firmware. Levels pass a range check and shrink to tenths
 * of a volt, and pins go out as single bytes. PutCmd calls fill a queue that FlushCommands sends;
 * some functions flush before they return, others leave their bytes to a later flush. Pin tables
 * per model answer index lookups, and a small timer measures an operation. LastVpp, the two clock
 * values and ErrorFlag are shared with the rest of the program.
 */
#include "link/power_pins.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"

int32_t LastVpp = 0;
uint32_t OpStartClock = 0;
uint32_t OpEndClock = 0;

namespace {

constexpr uint8_t kLongWait = 0x1B;
constexpr uint8_t kShortWait = 0x1A;

// Whole tenths only, the remainder is dropped: 5050 mV gives 50, which is 5.0 V. Encodable has to
// pass first, because the cast keeps just the low eight bits.
uint8_t Tenths(int32_t mv) { return uint8_t(mv / 100); }

// Whether the byte of tenths carries mv; a level it cannot carry would wrap
// (-100 mV into 25.5 V, 33 V into 7.4 V) and is refused instead.
bool Encodable(int32_t mv) {
  // Both ends are allowed: 25500 mV gives 255, the largest value a byte holds.
  if (mv >= 0 && mv <= kLevelTopMv) return true;
  char text[128];
  std::snprintf(text, sizeof text, "Недопустимое напряжение %d мВ!*电压%d mV无效!", int(mv), int(mv));
  LogLine(text);
  ErrorFlag = 1;
  return false;
}

// The parameter that sets VPP on the connected firmware.
uint8_t VppLevelParam() { return FirmwareMajor() < '6' ? 0x12 : 0x0F; }

// Bit 7 of a routing pin asks for a second pin; only some firmware takes it for VPP.
uint8_t VppRoutingPin(int pin) { return uint8_t(KeepsSecondVppPin() ? pin : (pin & 0x7F)); }

// A steady clock is not moved by changes of the system time. The cut to 32 bits wraps after about
// 49.7 days, which the unsigned subtraction in FormatElapsed absorbs.
uint32_t ClockMs() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

const std::vector<int>& Range1To48() {
  static const std::vector<int> pins = [] {
    std::vector<int> all;
    for (int p = 1; p <= 48; ++p) all.push_back(p);
    return all;
  }();
  return pins;
}

// The order of a table is part of its meaning, since callers ask by index: index 0 on model 853 is
// pin 24. Models without a table get pins 1 to 48.
const std::vector<int>& VccPinTable() {
  static const std::vector<int> m853 = {24, 30, 32, 34, 36, 40};
  static const std::vector<int> m2004 = {8, 13, 17, 24, 25, 26, 27, 28, 30, 32, 34, 36, 40};
  static const std::vector<int> m2006 = {8, 13, 16, 17, 24, 25, 26, 27, 28, 30, 32, 34, 36, 40};
  static const std::vector<int> m2048 = {8, 11, 13, 17, 21, 24, 25, 26, 27, 28, 30, 32, 34, 36, 38, 40, 42, 44};
  switch (Model()) {
    case 853: return m853;
    case 2004: case 2005: case 2007: case 2008: case 2009: case 2011: return m2004;
    case 2006: return m2006;
    case 2048: case 2049: case 3000: return m2048;
    default: return Range1To48();
  }
}

const std::vector<int>& VppPinTable() {
  static const std::vector<int> m853 = {5, 7, 9, 10, 11, 12, 26, 28, 29, 30, 31};
  static const std::vector<int> m2004 = {1, 5, 7, 9, 10, 11, 12, 14, 15, 20, 26, 28, 29, 30, 31, 34, 35};
  static const std::vector<int> m2048 = {1,  2,  3,  5,  7,  8,  9,  10, 11, 12, 14, 15, 20, 22, 26, 27,
                                         28, 29, 30, 31, 33, 34, 35, 37, 39, 40, 42, 44, 45, 46, 47};
  switch (Model()) {
    case 853: return m853;
    case 2004: case 2005: case 2006: case 2007: case 2008: case 2009: case 2011: return m2004;
    case 2048: case 2049: case 3000: return m2048;
    default: return Range1To48();
  }
}

const std::vector<int>& GndPinTable() {
  static const std::vector<int> m853 = {10, 20};
  static const std::vector<int> m2004 = {10, 14, 16, 20, 24, 25, 31};
  static const std::vector<int> m2048 = {1, 10, 11, 12, 13, 14, 15, 16, 20, 22, 23, 25, 29, 30, 31};
  // Pin 24 stands at the end, out of numeric order, so indexes 0 to 14 name the same pins as on
  // model 2048.
  static const std::vector<int> m2049 = {1, 10, 11, 12, 13, 14, 15, 16, 20, 22, 23, 25, 29, 30, 31, 24};
  switch (Model()) {
    case 853: return m853;
    case 2004: case 2005: case 2006: case 2007: case 2008: case 2009: case 2011: return m2004;
    case 2048: return m2048;
    case 2049: case 3000: return m2049;
    default: return Range1To48();
  }
}

int PinAt(const std::vector<int>& table, int index) {
  return index >= 0 && size_t(index) < table.size() ? table[size_t(index)] : 0;
}

}  // namespace

// 5000 mV goes out as 50. The wait follows the level in the queue, and the flush sends both before
// the function returns.
bool SetVccLevel(int32_t mv) {
  if (!Encodable(mv)) return false;
  SendParam(0x13, Tenths(mv));
  PutCmd1(kLongWait);
  FlushCommands();
  return true;
}

bool SetVppLevel(int32_t mv) {
  if (!Encodable(mv)) return false;
  const uint8_t p = VppLevelParam();
  SendParam(p, 0);  // VPP to 0 V before the new level
  PutCmd1(kLongWait);
  // Recorded only after the range check, so a refused level leaves the earlier value in place.
  LastVpp = mv;
  SendParam(p, Tenths(mv));
  PutCmd1(kLongWait);
  return true;
}

int SetVccPin(int pin) {
  SendParam(0x15, uint8_t(pin));
  // Only routing to a real pin is followed by a wait; taking VCC off (pin 0) is not.
  if (pin != 0) PutCmd1(kLongWait);
  return 1;
}

void QueueVccPin(int pin) { PutCmd4(0x0E, 0x15, uint8_t(pin), 0x00); }

bool KeepsSecondVppPin() { return FirmwareMajor() == '2' && (Model() == 3000 || Model() == 3100); }

int SetVppPin(int pin) {
  // Where the second pin is not supported, 0x85 is sent as 0x05.
  SendParam(0x14, VppRoutingPin(pin));
  return 1;
}

void QueueVppPin(int pin) { PutCmd4(0x0E, 0x14, VppRoutingPin(pin), 0x00); }

int SetVppPinAlt(int pin) { return SetVppPin(pin); }

// The pair code is sent as two parameters, 11 and then 0x9E, which is 30 with bit 7 set.
void SetGndPin(int pin) {
  if (pin == kGndPins11And30 && (Model() >= 2049)) {
    SendParam(0x16, 11);
    SendParam(0x16, 0x9E);
    return;
  }
  // On this model pin 24 is grounded through switch 6 of register 0x1D instead of parameter 0x16.
  if (Model() == 2048 && pin == 24) {
    WriteRegister(0x1D, 6);
    return;
  }
  // 0x86 is 6 with bit 7 set, the off form used by ClearAuxSwitch. Without it, releasing ground
  // would leave switch 6 on.
  if (pin == 0) WriteRegister(0x1D, 0x86);
  SendParam(0x16, uint8_t(pin));
}

int SetAuxVppPin(int pin) {
  // This also changes LastVpp to 12000; model 3200 keeps the level it had.
  if (Model() != 3200) SetVppLevel(12000);
  SetPinHigh(pin);
  SendParam(0x20, uint8_t(pin));
  PutCmd1(kLongWait);
  FlushCommands();
  return 1;
}

void SetClockPin(int pin) { SendParam(0x17, uint8_t(pin)); }

void SetPinHigh(int pin) {
  if (pin != 0) PutCmd2(0x08, uint8_t(pin));
}

void SetPinLow(int pin) {
  if (pin != 0) PutCmd2(0x09, uint8_t(pin));
}

// Unlike SetPinHigh and SetPinLow, this sends pin 0 as well.
void SetPin(int level, int pin) { PutCmd2(level ? 0x08 : 0x09, uint8_t(pin)); }

uint8_t ReadPin(int pin) {
  PutCmd2(0x17, uint8_t(pin));
  return ReadReply64(ReplyBuffer);
}

void SetAllPins(int level) {
  for (int pin = 1; pin <= 40; ++pin) level ? SetPinHigh(pin) : SetPinLow(pin);
  FlushCommands();
}

// VPP is taken down and off its pin before VCC is touched.
void PowerOffAll() {
  SetVppLevel(0);
  SetVppPin(0);
  SetVccLevel(0);
  SetVccPin(0);
}

void SuppliesOffBeforeEnd() {
  CommandLength = 0;  // the interrupted sequence is not sent
  PutCmd4(0x0E, 0x14, 0, 0);  // VPP off its pin, the auxiliary 12 V too, VPP to 0 V
  PutCmd4(0x0E, 0x20, 0, 0);
  PutCmd4(0x0E, VppLevelParam(), 0, 0);
  PutCmd4(0x0E, 0x15, 0, 0);  // then VCC
  PutCmd4(0x0E, 0x13, 0, 0);
  FlushCommands();
}

void SetPortMode(uint8_t mode) { PutCmd4(0x0E, 0x19, mode, 0x00); }

void SetPinOption(int pin, int flag) { PutCmd4(0x0E, flag ? 0x1A : 0x1B, uint8_t(pin), 0x00); }

void SetControlLine(uint8_t line) { WriteRegister(0x12, line); }

void ClearControlLine(uint8_t line) { WriteRegister(0x12, uint8_t(line | 0x80)); }

void SetAuxSwitch(uint8_t n) { WriteRegister(0x1D, n); }

void ClearAuxSwitch(uint8_t n) { WriteRegister(0x1D, uint8_t(n | 0x80)); }

void SetPullUps(int on) {
  int model = Model();
  if (model == 2004 || model == 2005 || model == 2048) {
    // The register works in reverse: 0 switches the pull-ups on and 4 switches them off.
    WriteRegister(0x04, on ? 0 : 4);
  } else {
    SendParam(0x28, on ? 1 : 0);
  }
  FlushCommands();
}

void SetPinTestMode(int on) {
  if (FirmwareMajor() < '5') {
    WriteRegister(0x1B, on ? 0xFF : 0x00);
  } else {
    SendParam(0x2C, on ? 1 : 0);
  }
  FlushCommands();
}

void LeavePinTestMode() { SetPinTestMode(0); }

int ReadPowerGood() {
  if (Model() >= 2006) {
    for (int i = 0; i < 10; ++i) PutCmd1(kLongWait);
    FlushCommands();
    SendParam(0x1F, 0);
    ReadReply64(ReplyBuffer);
    // Bit 0 must be set in both bytes: 0x01 and 0x03 give 1, 0x01 and 0x00 give 0.
    return (ReplyBuffer[0] & ReplyBuffer[1] & 1) ? 1 : 0;
  }
  PutCmd1(kShortWait);
  SendParam(0x1F, 0);
  ReadReply64(ReplyBuffer);
  if (ReplyBuffer[0] & 1) return 1;
  // On these older models a bad reading also takes both supplies off their pins; the newer branch
  // only reports.
  SetVppPin(0);
  SetVccPin(0);
  return 0;
}

int CheckPower() {
  if (ReadPowerGood()) return 1;
  LogLine("Питание слабое!");
  ErrorFlag = 1;
  return 0;
}

void ResetProgrammerPins() {
  SetVccPin(0);
  SetClockPin(0);
  SetGndPin(0);
  SetVppLevel(0);
  SetPortMode(15);
}

void StartOpTimer() { OpStartClock = ClockMs(); }

std::string FormatElapsed(uint32_t startMs, uint32_t endMs) {
  // Subtraction modulo 2^32 survives a wrap: from 0xFFFFFF00 to 0x00000100 is 512 ms, shown as
  // 0.5. A difference of 2^31 ms or more turns negative and gives the question mark.
  int32_t elapsed = int32_t(endMs - startMs);
  if (elapsed < 0) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%3.1f", elapsed * 0.001);
  return text;
}

std::string FormatOpTime() {
  OpEndClock = ClockMs();
  return FormatElapsed(OpStartClock, OpEndClock);
}

int VccPinAt(int index) { return PinAt(VccPinTable(), index); }
int VppPinAt(int index) { return PinAt(VppPinTable(), index); }
int GndPinAt(int index) { return PinAt(GndPinTable(), index); }

void HookStub0() {}
void HookStub1(int) {}
void HookStub2(int) {}
void DelayStub(int) {}
int SetOscPinsStub() { return 1; }

// Resets the variables only; no command goes to the programmer.
void ResetPowerPins() {
  LastVpp = 0;
  OpStartClock = OpEndClock = 0;
}
