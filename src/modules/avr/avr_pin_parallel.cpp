#include "modules/avr/avr_pin_parallel.h"

#include <algorithm>

#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/ui_services.h"

namespace {

constexpr uint8_t kChipErase = 0x80;
constexpr uint8_t kWriteFuse = 0x40;
constexpr uint8_t kWriteLock = 0x20;
constexpr uint8_t kWriteFlash = 0x10;
constexpr uint8_t kWriteEeprom = 0x11;
constexpr uint8_t kReadSignature = 0x08;
constexpr uint8_t kReadFuseLock = 0x04;
constexpr uint8_t kReadFlash = 0x02;
constexpr uint8_t kReadEeprom = 0x03;

constexpr uint8_t kPutData = 0x26;
constexpr uint8_t kLatchData = 0x25;
constexpr uint8_t kLatchPort0 = 0x01;
constexpr uint8_t kDriveMode = 15;
constexpr uint8_t kReadMode = 9;
constexpr uint8_t kPort0DriveMode = 0;
constexpr uint8_t kPort0ReadMode = 1;

constexpr uint8_t kShortWait = 0x1A;  // 1 ms
constexpr uint8_t kLongWait = 0x1B;   // 10 ms
constexpr uint8_t kSetParameter = 0x0E;
constexpr uint8_t kReadyWaitParameter = 0x1D;
constexpr uint8_t kReadyWaitUnits = 20;
constexpr int kReadyPinOption = 1;

constexpr uint32_t kReplyBytes = 64;
constexpr uint32_t kProgressEvery = 256;
constexpr uint8_t kErased = 0xFF;

void ClockByte(const AvrPinBus& bus, uint8_t value) {
  if (bus.data == AvrPinData::kConfigurationPort) {
    PutCmd2(kPutData, value);
  } else {
    WritePort(0, value);
  }
  AvrPinSet(bus.pins.xtal1, true);
  AvrPinSet(bus.pins.xtal1, false);
}

// The address bytes of a read or write: low with BS 0, high with BS 1.
void LoadAddressPair(const AvrPinBus& bus, uint32_t address) {
  AvrPinLoadAddress(bus, static_cast<uint8_t>(address & 0xFF));
  AvrPinSet(bus.pins.bs, true);
  AvrPinLoadAddress(bus, static_cast<uint8_t>(address >> 8));
}

// Data pins to the programmer, /OE high, BS low, then the command.
void StartCommand(const AvrPinBus& bus, uint8_t command) {
  AvrPinDirection(bus, false);
  AvrPinSet(bus.pins.oe, true);
  AvrPinSet(bus.pins.bs, false);
  AvrPinLoadCommand(bus, command);
}

// The chip's byte onto the data pins, latched, and the pins back to the programmer.
void CaptureWithOe(const AvrPinBus& bus) {
  AvrPinSet(bus.pins.oe, false);
  AvrPinCapture(bus);
  AvrPinSet(bus.pins.oe, true);
  AvrPinDirection(bus, false);
}

bool EepromHigh(const AvrPinBus& bus, const AvrPinImage& image) {
  return bus.eepromHighAlways || image.eepromSize > 256;
}

// A reply block taken into the buffer, or compared; false at a difference.
bool TakeBlock(uint8_t* buffer, uint32_t at, uint32_t count, AvrPinPass pass) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t got = ReplyBuffer[i];
    if (pass == AvrPinPass::kRead) {
      buffer[at + i] = got;
      continue;
    }
    const uint8_t expected = pass == AvrPinPass::kBlankCheck ? kErased : buffer[at + i];
    if (got == expected) continue;
    FailAt(at + i, got);
    return false;
  }
  return true;
}

}  // namespace

void AvrPinSet(int pin, bool high) {
  if (high) {
    SetPinHigh(pin);
  } else {
    SetPinLow(pin);
  }
}

void AvrPinDirection(const AvrPinBus& bus, bool chipDrives) {
  if (bus.data == AvrPinData::kConfigurationPort) {
    SetPortMode(chipDrives ? kReadMode : kDriveMode);
  } else {
    SetPortMode(chipDrives ? kPort0ReadMode : kPort0DriveMode);
  }
}

void AvrPinLoadCommand(const AvrPinBus& bus, uint8_t command) {
  AvrPinSet(bus.pins.xa0, false);
  AvrPinSet(bus.pins.xa1, true);
  ClockByte(bus, command);
}

void AvrPinLoadAddress(const AvrPinBus& bus, uint8_t value) {
  AvrPinSet(bus.pins.xa0, false);
  AvrPinSet(bus.pins.xa1, false);
  ClockByte(bus, value);
}

void AvrPinLoadData(const AvrPinBus& bus, uint8_t value) {
  AvrPinSet(bus.pins.xa0, true);
  AvrPinSet(bus.pins.xa1, false);
  ClockByte(bus, value);
}

void AvrPinCapture(const AvrPinBus& bus) {
  PutCmd1(bus.data == AvrPinData::kConfigurationPort ? kLatchData : kLatchPort0);
}

void AvrPinStrobe(const AvrPinBus& bus) {
  AvrPinSet(bus.pins.wr, false);
  AvrPinSet(bus.pins.wr, true);
}

void AvrPinReadyWait(const AvrPinBus& bus) {
  PutCmd4(kSetParameter, kReadyWaitParameter, static_cast<uint8_t>(bus.pins.ready), kReadyWaitUnits);
}

void AvrPinIdleLevels(const AvrPinBus& bus) {
  const AvrPinSignals& p = bus.pins;
  AvrPinSet(p.oe, false);
  AvrPinSet(p.wr, true);
  AvrPinSet(p.ready, true);
  SetPinOption(p.ready, kReadyPinOption);
  AvrPinSet(p.xtal1, false);
  AvrPinSet(p.xa0, false);
  AvrPinSet(p.xa1, false);
}

void AvrPinQueueFlashWordRead(const AvrPinBus& bus, uint32_t word) {
  StartCommand(bus, kReadFlash);
  LoadAddressPair(bus, word);
  AvrPinDirection(bus, true);
  AvrPinSet(bus.pins.bs, false);
  AvrPinSet(bus.pins.oe, false);
  AvrPinCapture(bus);
  AvrPinSet(bus.pins.bs, true);
  AvrPinCapture(bus);
  AvrPinSet(bus.pins.oe, true);
  AvrPinDirection(bus, false);
}

void AvrPinQueueFlashWordWrite(const AvrPinBus& bus, uint32_t word, uint16_t value) {
  StartCommand(bus, kWriteFlash);
  LoadAddressPair(bus, word);
  AvrPinSet(bus.pins.bs, false);
  AvrPinLoadData(bus, static_cast<uint8_t>(value & 0xFF));
  AvrPinStrobe(bus);
  AvrPinReadyWait(bus);
  AvrPinLoadData(bus, static_cast<uint8_t>(value >> 8));
  AvrPinSet(bus.pins.bs, true);
  AvrPinStrobe(bus);
  AvrPinReadyWait(bus);
}

void AvrPinQueueEepromRead(const AvrPinBus& bus, const AvrPinImage& image, uint32_t address) {
  StartCommand(bus, kReadEeprom);
  if (EepromHigh(bus, image)) {
    LoadAddressPair(bus, address);
  } else {
    AvrPinLoadAddress(bus, static_cast<uint8_t>(address & 0xFF));
  }
  AvrPinDirection(bus, true);
  AvrPinSet(bus.pins.bs, false);
  CaptureWithOe(bus);
}

// The data sheets give no RDY/BSY for the EEPROM byte: the waits cover its
// cycle, and the ready wait a slower chip.
void AvrPinQueueEepromWrite(const AvrPinBus& bus, const AvrPinImage& image, uint32_t address, uint8_t value) {
  StartCommand(bus, kWriteEeprom);
  if (EepromHigh(bus, image)) {
    LoadAddressPair(bus, address);
    AvrPinSet(bus.pins.bs, false);
  } else {
    AvrPinLoadAddress(bus, static_cast<uint8_t>(address & 0xFF));
  }
  AvrPinLoadData(bus, value);
  AvrPinStrobe(bus);
  for (int i = 0; i < 3; ++i) PutCmd1(kShortWait);
  AvrPinReadyWait(bus);
}

void AvrPinQueueSignatureRead(const AvrPinBus& bus, uint8_t index) {
  StartCommand(bus, kReadSignature);
  AvrPinLoadAddress(bus, index);
  AvrPinDirection(bus, true);
  CaptureWithOe(bus);
}

void AvrPinQueueFuseLockRead(const AvrPinBus& bus) {
  StartCommand(bus, kReadFuseLock);
  AvrPinSet(bus.pins.bs, true);
  AvrPinDirection(bus, true);
  CaptureWithOe(bus);
}

// The chip erases while /WR is low: 10 ms at the least.
void AvrPinQueueChipErase(const AvrPinBus& bus) {
  StartCommand(bus, kChipErase);
  AvrPinSet(bus.pins.wr, false);
  PutCmd1(kLongWait);
  PutCmd1(kLongWait);
  AvrPinSet(bus.pins.wr, true);
}

// The fuse bits take their value while /WR is low: 1.5 ms at the least.
void AvrPinQueueFuseWrite(const AvrPinBus& bus, uint8_t value) {
  StartCommand(bus, kWriteFuse);
  AvrPinLoadData(bus, value);
  AvrPinSet(bus.pins.wr, false);
  PutCmd1(kShortWait);
  PutCmd1(kShortWait);
  AvrPinSet(bus.pins.wr, true);
  AvrPinReadyWait(bus);
}

void AvrPinQueueLockWrite(const AvrPinBus& bus, uint8_t value) {
  StartCommand(bus, kWriteLock);
  AvrPinLoadData(bus, value);
  AvrPinStrobe(bus);
  AvrPinReadyWait(bus);
}

// Data bit 1 is LB1, bit 2 LB2; a 0 programs.
uint8_t AvrPinLockByte(int32_t item) {
  constexpr uint8_t kBytes[] = {0x00, 0x04, 0x02, 0x06};
  return item >= 0 && item < 4 ? kBytes[item] : 0x00;
}

// Read back, LB1 is bit 7 and LB2 bit 6.
int32_t AvrPinLockItem(uint8_t fuseLock) { return fuseLock >> 6; }

bool AvrPinPowerGood() {
  if (CheckPower()) return true;
  PowerDown();
  return false;
}

bool AvrPinFlashPass(const AvrPinBus& bus, const AvrPinImage& image, uint32_t block, AvrPinPass pass) {
  block = std::clamp<uint32_t>(block & ~1U, 2, kReplyBytes);
  for (uint32_t at = 0; at < image.flashSize; at += block) {
    ShowProgress(static_cast<int32_t>(at));
    const uint32_t count = std::min(block, image.flashSize - at);
    for (uint32_t a = at; a < at + count; a += 2) AvrPinQueueFlashWordRead(bus, a / 2);
    ReadReply64(ReplyBuffer);
    if (!TakeBlock(image.buffer, at, count, pass)) return false;
  }
  return true;
}

bool AvrPinEepromPass(const AvrPinBus& bus, const AvrPinImage& image, AvrPinPass pass) {
  for (uint32_t at = 0; at < image.eepromSize; at += kReplyBytes) {
    ShowProgress(static_cast<int32_t>(at));
    const uint32_t count = std::min(kReplyBytes, image.eepromSize - at);
    for (uint32_t e = at; e < at + count; ++e) AvrPinQueueEepromRead(bus, image, e);
    ReadReply64(ReplyBuffer);
    if (!TakeBlock(image.buffer + image.flashSize, at, count, pass)) {
      ErrorAddress += static_cast<int32_t>(image.flashSize);
      return false;
    }
  }
  return true;
}

void AvrPinProgramFlash(const AvrPinBus& bus, const AvrPinImage& image) {
  for (uint32_t a = 0; a + 1 < image.flashSize; a += 2) {
    const auto word = static_cast<uint16_t>(image.buffer[a] | image.buffer[a + 1] << 8);
    AvrPinQueueFlashWordWrite(bus, a / 2, word);
    if (a % kProgressEvery == 0) {
      ShowProgress(static_cast<int32_t>(a));
      FlushCommands();
    }
  }
  FlushCommands();
}

void AvrPinProgramEeprom(const AvrPinBus& bus, const AvrPinImage& image) {
  for (uint32_t e = 0; e < image.eepromSize; ++e) {
    AvrPinQueueEepromWrite(bus, image, e, image.buffer[image.flashSize + e]);
    if (e % kProgressEvery == 0) {
      ShowProgress(static_cast<int32_t>(e));
      FlushCommands();
    }
  }
  FlushCommands();
}
