/*
 * Programs SyncMOS chips over a clock line and a data line, building queued line changes into
 * frames, and frames into page walks, an erase and option access. A session has one order:
 * SmBitSetUpSocket, the caller's clock and VCC, SmBitEnter, the operations, then power off.
 * SmBitPages without keepPower, SmBitProtected, SmBitWriteAll and the checked or logging
 * operations switch the chip off themselves, so a further operation needs a new entry. The
 * functions at the end need no chip: they check, print and encode option registers.
 */
#include "modules/mcs51/syncmos_icp.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "catalogue/device_keys.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_frame.h"
#include "modules/i2c_engine.h"
#include "modules/shared_routines.h"

namespace {

constexpr uint8_t kDataLine = 1;
constexpr uint8_t kClockLine = 2;
constexpr int kKeyTries = 300;
constexpr int kReadyPolls = 30;
constexpr uint32_t kWritePage = 128;
constexpr uint8_t kProtectCode = 0x54;
constexpr int kOptionsDoneWaits = 10;

void Clock() {
  ClearControlLine(kClockLine);
  SetControlLine(kClockLine);
}

// An entry frame: the key byte, then the chip's answer on the option pin
// sampled into the pending reply during the ninth clock.
void EntryFrame(uint8_t key, int optionPin) {
  I2cStart();
  for (int bit = 7; bit >= 0; --bit) {
    if (((key >> bit) & 1) != 0) {
      ClearControlLine(kDataLine);
    } else {
      SetControlLine(kDataLine);
    }
    Clock();
  }
  SetPinOption(optionPin, 1);
  // The ninth clock is written out instead of calling Clock(), because the sample has to be queued
  // between its two edges.
  ClearControlLine(kClockLine);
  PutCmd2(kSmSamplePin, static_cast<uint8_t>(optionPin));
  SetControlLine(kClockLine);
  SetPinOption(optionPin, 0);
  I2C_Stop();
}

// A ready pin that stays low through its polls does not end the entry: the next attempt sends the
// key again from F8, so kKeyTries bounds both kinds of failure together.
bool KeyAnswered(const SmBitPins& pins) {
  uint8_t reply[kSmReadPage];
  for (int attempt = 0; attempt < kKeyTries; ++attempt) {
    EntryFrame(kSmEntryKey[0], pins.option);
    PutCmd1(kSmShortWait);
    ReadReply64(reply);
    if (reply[0] != 0) continue;  // the chip pulls the line low when it hears the key
    for (size_t k = 1; k < std::size(kSmEntryKey); ++k) EntryFrame(kSmEntryKey[k], pins.option);
    // Collects the samples of the last three key bytes; their values are not judged, the ready pin
    // alone decides.
    ReadReply64(reply);
    for (int poll = 0; poll < kReadyPolls; ++poll) {
      if (ReadPin(pins.ready) == 1) return true;
      PutCmd1(kSmLongWait);
    }
  }
  return false;
}

void AddressFrame(uint8_t command, uint32_t a) {
  const uint8_t frame[] = {kSmCommand, command, static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
  SmBitCommand(frame);
}

}  // namespace

// The model's pins are read up to a 0 entry or 64 entries, so pin 0 is refused. `why` is written
// only on refusal.
bool SmModelFeeds(int pin, std::string& why) {
  for (int i = 0; i < 64 && VccPinAt(i) != 0; ++i) {
    if (VccPinAt(i) == pin) return true;
  }
  const std::string model = std::to_string(Model());
  const std::string what = "VCC " + std::to_string(pin);
  why = Refusal(what + " (модель " + model + ")", what + " (型号 " + model + ")");
  return false;
}

void SmBitSend(uint8_t b) {
  for (int bit = 7; bit >= 0; --bit) {
    if (((b >> bit) & 1) != 0) {
      ClearControlLine(kDataLine);
    } else {
      SetControlLine(kDataLine);
    }
    Clock();
  }
  Clock();
}

void SmBitReadClock(bool last) {
  if (last) {
    ClearControlLine(kDataLine);
  } else {
    SetControlLine(kDataLine);
  }
  Clock();
}

void SmBitCommand(std::span<const uint8_t> bytes) {
  I2cStart();
  for (uint8_t b : bytes) SmBitSend(b);
  I2C_Stop();
}

void SmBitOpenStream(uint8_t first) {
  I2cStart();
  SmBitSend(first);
}

void SmBitReadBytes(int n, bool endsStream) {
  for (int i = 0; i < n; ++i) {
    I2cReceive();
    SmBitReadClock(endsStream && i == n - 1);
  }
}

void SmBitPowerOff() {
  PowerDown();
  SetClockPin(0);
}

bool SmBitEnter(const SmBitPins& pins) {
  PutCmd1(kSmShortWait);
  // The queued supply commands must go out before CheckPower looks at the supply.
  FlushCommands();
  if (!CheckPower()) {
    SmBitPowerOff();
    return false;
  }
  if (KeyAnswered(pins)) return true;
  SmBitPowerOff();
  LogLine(kSmCannotStart);
  ErrorFlag = 1;
  return false;
}

// Only an exact hit jumps, so gapStart must be a multiple of the caller's step, 64 for reads and
// 128 for writes. With a gap from 0x1000 to 0x2000, the page after 0x0FC0 starts at 0x2000.
uint32_t SmGapWalk(uint32_t a, uint32_t gapStart, uint32_t gapEnd) {
  return gapStart != 0 && a == gapStart ? gapEnd : a;
}

bool SmBitPages(uint8_t* buffer, const SmBitWalk& walk, SmPass pass, bool keepPower) {
  uint8_t page[kSmReadPage];
  FlushCommands();
  for (uint32_t a = SmGapWalk(0, walk.gapStart, walk.gapEnd); a < walk.end;
       a = SmGapWalk(a + kSmReadPage, walk.gapStart, walk.gapEnd)) {
    ShowProgress(static_cast<int32_t>(a));
    AddressFrame(kSmSetAddress, a);
    SmBitOpenStream(kSmReadData);
    SmBitReadBytes(static_cast<int>(kSmReadPage), true);
    I2C_Stop();
    PutCmd1(kSmShortWait);
    FlushCommands();
    // A read lands in the buffer in whole pages: with end 0x0F10 the last page fills 0x0F00 to
    // 0x0F3F, so the buffer must reach that far.
    ReadReply64(pass == SmPass::kRead ? buffer + a : page);
    if (pass == SmPass::kRead) continue;
    for (uint32_t i = 0; i < kSmReadPage; ++i) {
      const uint8_t wanted = pass == SmPass::kVerify ? buffer[a + i] : 0xFF;
      if (page[i] == wanted) continue;
      ShowProgress(static_cast<int32_t>(a + i));
      // A difference switches the chip off even with keepPower, so after false the caller needs a
      // new entry.
      SmBitPowerOff();
      FailAt(a + i, page[i]);
      if (pass == SmPass::kErased) LogLine(kSmEraseFailed);
      return false;
    }
  }
  ShowProgress(-1);
  if (!keepPower) SmBitPowerOff();
  return true;
}

void SmBitWrite(const uint8_t* buffer, const SmBitWalk& walk) {
  for (uint32_t a = SmGapWalk(0, walk.gapStart, walk.gapEnd); a < walk.end;
       a = SmGapWalk(a + kWritePage, walk.gapStart, walk.gapEnd)) {
    ShowProgress(static_cast<int32_t>(a));
    AddressFrame(kSmWritePage, a);
    SmBitOpenStream(kSmWriteData);
    // Whole pages are sent, 0xFF bytes included, so the buffer must hold 128 bytes from the last
    // page start.
    for (uint32_t i = 0; i < kWritePage; ++i) {
      SmBitSend(buffer[a + i]);
      PutCmd1(kSmByteWait);
    }
    // Each page's stream closed before the next page's address.
    I2C_Stop();
    FlushCommands();
  }
  ShowProgress(-1);
}

void SmBitErase() {
  constexpr struct {
    uint8_t command;
    int32_t pause;
  } kSteps[] = {{kSmEraseCode, 100}, {kSmEraseOptions, 200}, {kSmOptionsDone, 1}};
  for (const auto& step : kSteps) {
    I2cStart();
    SmBitSend(kSmCommand);
    SmBitSend(step.command);
    // The pause comes before I2C_Stop, so the frame is held open over it.
    WaitSteps(step.pause);
    I2C_Stop();
  }
  WaitSteps(10);
  FlushCommands();
}

void SmBitReadOptions(uint8_t* out) {
  I2cStart();
  SmBitSend(kSmCommand);
  SmBitSend(kSmReadOptions);
  SmBitSend(0x00);
  // The stream opens with a second start; unlike the address frame of a page walk, the command
  // frame gets no I2C_Stop first.
  SmBitOpenStream(kSmReadData);
  SmBitReadBytes(kSmOptionBytes, false);
  I2C_Stop();
  // A whole reply is fetched although 16 bytes were clocked, so `out` needs room for 64.
  ReadReply64(out);
}

bool SmBitProtected(uint8_t& option2) {
  uint8_t bytes[kSmReadPage];
  SmBitReadOptions(bytes);
  SmBitPowerOff();
  // Register n is byte n of the reply. A value of 0x54 has bit 0 clear and gives true, 0x55 gives
  // false.
  option2 = bytes[2];
  return SmProtects(option2);
}

void SmBitWriteOptions(std::span<const SmOption> options) {
  const uint8_t erase[] = {kSmCommand, kSmEraseOptions};
  SmBitCommand(erase);
  WaitSteps(100);
  // Registers missing from `options` are not rewritten after the erase frame above, so pass every
  // register that must hold a value.
  for (const SmOption& o : options) {
    I2cStart();
    SmBitSend(kSmCommand);
    SmBitSend(kSmWriteOption);
    SmBitSend(o.reg);
    SmBitOpenStream(kSmWriteData);
    SmBitSend(o.value);
    I2C_Stop();
    PutCmd1(kSmByteWait);
    FlushCommands();
  }
  I2cStart();
  SmBitSend(kSmCommand);
  SmBitSend(kSmOptionsDone);
  for (int i = 0; i < kOptionsDoneWaits; ++i) PutCmd1(kSmShortWait);
  I2C_Stop();
  PutCmd1(kSmShortWait);  // the chip takes its options before the next frame
  FlushCommands();
}

void SmBitSetUpSocket(const char* configuration, int32_t gndPin, int32_t vccPin, uint64_t contactMask,
                      bool clockOff) {
  LoadFpgaBitstream(configuration);
  GndPin = gndPin;
  SocketVccPin = vccPin;
  SocketVppPin = 0;
  PinMask = contactMask;
  // Without clockOff the clock pin and VPP are left as they are.
  if (clockOff) {
    SmBitPowerOff();
  } else {
    SetVccPin(0);
  }
  SetGndPin(gndPin);
  SetVccLevel(kSmVccMv);
  I2C_Stop();
  FlushCommands();
}

void SmBitEraseChecked(uint8_t* buffer, const SmBitWalk& walk) {
  SmBitErase();
  SmBitPages(buffer, walk, SmPass::kErased);
}

void SmBitWriteAll(const uint8_t* buffer, const SmBitWalk& walk) {
  SmBitWrite(buffer, walk);
  SmBitPowerOff();
}

void SmBitWriteOptionsChecked(std::span<const SmOption> options) {
  SmBitWriteOptions(options);
  uint8_t readBack[kSmReadPage];
  SmBitReadOptions(readBack);
  // Off before the comparison, so both outcomes leave the chip unpowered.
  SmBitPowerOff();
  SmOptionsTaken(readBack, options);
}

void SmBitLogOptions(int count) {
  uint8_t bytes[kSmReadPage];
  SmBitReadOptions(bytes);
  SmBitPowerOff();
  SmLogOptions("", bytes, count);
}

bool SmOptionsTaken(const uint8_t* readBack, std::span<const SmOption> written) {
  for (const SmOption& o : written) {
    // The range test comes first to keep the index inside the 16 registers; a register beyond them
    // cannot be confirmed and counts as not taken.
    if (o.reg < kSmOptionBytes && readBack[o.reg] == o.value) continue;
    LogLine(kSmConfigNotTaken);
    ErrorFlag = 1;
    return false;
  }
  return true;
}

void SmLogOptions(const char* head, const uint8_t* bytes, int count) {
  std::string line = head;
  for (int i = 0; i < count; ++i) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x,", bytes[i]);
    line += text;
  }
  LogLine(line);
}

uint8_t SmClockCode(std::span<const uint8_t> codes, int32_t item) {
  return item >= 0 && static_cast<size_t>(item) < codes.size() ? codes[static_cast<size_t>(item)] : 0xFF;
}

std::vector<SmOption> SmOptionValues(const int32_t* options, const SmOptionLayout& layout) {
  std::vector<SmOption> out;
  if ((options[2] & 1) == 0) out.push_back({2, kProtectCode});
  const auto low = static_cast<uint8_t>(options[3]);
  // Bit 1 is replaced by a copy of bit 0: 0x01 becomes 0x03, and 0x02 becomes 0x00.
  out.push_back({3, static_cast<uint8_t>((low & ~0x02) | ((low & 1) << 1))});
  out.push_back({4, SmClockCode(layout.clockCodes, options[128])});
  const auto five = static_cast<uint8_t>(options[5]);
  uint8_t pinFunction = 0;
  switch (layout.pinFunction) {
    case SmPinFunction::kLowNibble: pinFunction = five & 0x0F; break;
    case SmPinFunction::kBoxTimesFour: pinFunction = static_cast<uint8_t>(options[129] * 4); break;
    // 0x35 has bit 4 set and gives 0x30; 0x25 has it clear and gives 0x05.
    case SmPinFunction::kChosenNibble: pinFunction = (five & 0x10) != 0 ? (five & 0xF0) : (five & 0x0F); break;
  }
  out.push_back({5, pinFunction});
  // Option box n keeps its item in options[127 + n]: with resetBox 3, item 0 in options[130]
  // writes 1.
  out.push_back({6, static_cast<uint8_t>(options[127 + layout.resetBox] + 1)});
  out.push_back({7, static_cast<uint8_t>(options[127 + layout.ispBox])});
  out.push_back({8, static_cast<uint8_t>(options[8])});
  if (layout.writesOp11) out.push_back({11, static_cast<uint8_t>(options[11])});
  return out;
}
