#include "modules/avr/avr_pin_parallel.h"

#include <algorithm>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/avr/avr_texts.h"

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
constexpr uint8_t kLockBitsRead = 0xC0;  // LB1 bit 7, LB2 bit 6; 1 = unprogrammed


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

bool Failed(const char* text, uint32_t address, uint8_t got) {
  if (text != nullptr) LogLine(text);
  FailAt(address, got);
  return false;
}

// A reply block taken into the buffer, or compared; false at a difference
// (`failed` logged when given).
bool TakeBlock(uint8_t* buffer, uint32_t at, uint32_t count, AvrPinPass pass, const char* failed) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t got = ReplyBuffer[i];
    if (pass == AvrPinPass::kRead) {
      buffer[at + i] = got;
      continue;
    }
    const uint8_t expected = pass == AvrPinPass::kBlankCheck ? kErased : buffer[at + i];
    if (got == expected) continue;
    return Failed(failed, at + i, got);
  }
  return true;
}

// One reply block of flash from byte `at`, taken or compared.
bool FlashBlock(const AvrPinBus& bus, const AvrPinImage& image, uint32_t at, uint32_t count, AvrPinPass pass,
                const char* failed) {
  for (uint32_t a = at; a < at + count; a += 2) AvrPinQueueFlashWordRead(bus, a / 2);
  ReadReply64(ReplyBuffer);
  return TakeBlock(image.buffer, at, count, pass, failed);
}

// One reply block of EEPROM from address `at`; a difference reports its
// data-area offset.
bool EepromBlock(const AvrPinBus& bus, const AvrPinImage& image, uint32_t at, uint32_t count, AvrPinPass pass,
                 const char* failed) {
  if (count == 0) return true;
  for (uint32_t e = at; e < at + count; ++e) AvrPinQueueEepromRead(bus, image, e);
  ReadReply64(ReplyBuffer);
  if (TakeBlock(image.buffer + image.flashSize, at, count, pass, failed)) return true;
  ErrorAddress += static_cast<int32_t>(image.flashSize);
  return false;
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

void AvrPinReadSignature(const AvrPinBus& bus, uint8_t* out) {
  constexpr uint8_t kSignatureBytes = 3;
  for (uint8_t n = 0; n < kSignatureBytes; ++n) AvrPinQueueSignatureRead(bus, n);
  ReadReply64(ReplyBuffer);
  std::copy(ReplyBuffer, ReplyBuffer + kSignatureBytes, out);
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

bool AvrPinFlashPass(const AvrPinBus& bus, const AvrPinImage& image, uint32_t block, AvrPinPass pass,
                     const char* failed) {
  block = std::clamp<uint32_t>(block & ~1U, 2, kReplyBytes);
  for (uint32_t at = 0; at < image.flashSize; at += block) {
    ShowProgress(static_cast<int32_t>(at));
    if (!FlashBlock(bus, image, at, std::min(block, image.flashSize - at), pass, failed)) return false;
  }
  return true;
}

bool AvrPinEepromPass(const AvrPinBus& bus, const AvrPinImage& image, AvrPinPass pass, const char* failed) {
  for (uint32_t at = 0; at < image.eepromSize; at += kReplyBytes) {
    ShowProgress(static_cast<int32_t>(at));
    if (!EepromBlock(bus, image, at, std::min(kReplyBytes, image.eepromSize - at), pass, failed)) return false;
  }
  return true;
}

bool AvrPinProgramFlash(const AvrPinBus& bus, const AvrPinImage& image) {
  for (uint32_t a = 0; a + 1 < image.flashSize; a += 2) {
    const auto word = static_cast<uint16_t>(image.buffer[a] | image.buffer[a + 1] << 8);
    AvrPinQueueFlashWordWrite(bus, a / 2, word);
    if (a % kProgressEvery == 0) {
      ShowProgress(static_cast<int32_t>(a));
      FlushCommands();
    }
  }
  FlushCommands();
  return AvrPinFlashPass(bus, image, kReplyBytes, AvrPinPass::kVerify, kWriteFailed);
}

bool AvrPinProgramEeprom(const AvrPinBus& bus, const AvrPinImage& image) {
  for (uint32_t e = 0; e < image.eepromSize; ++e) {
    AvrPinQueueEepromWrite(bus, image, e, image.buffer[image.flashSize + e]);
    if (e % kProgressEvery == 0) {
      ShowProgress(static_cast<int32_t>(e));
      FlushCommands();
    }
  }
  FlushCommands();
  return AvrPinEepromPass(bus, image, AvrPinPass::kVerify, kWriteFailed);
}

uint8_t AvrPinReadFuseLock(const AvrPinBus& bus) {
  AvrPinQueueFuseLockRead(bus);
  ReadReply64(ReplyBuffer);
  return ReplyBuffer[0];
}

bool AvrPinReadable(const AvrPinBus& bus) {
  constexpr uint8_t kLockBits = 0xC0;  // LB1 bit 7, LB2 bit 6: 0 programmed
  const uint8_t byte = AvrPinReadFuseLock(bus);
  if ((byte & kLockBits) != 0) return true;
  FailLocked(byte);
  return false;
}

// The erase clears the lock bits, the flash and the EEPROM: the lock bits and
// one reply of each are cheap to read.
bool AvrPinEraseChecked(const AvrPinBus& bus, const AvrPinImage& image) {
  AvrPinQueueChipErase(bus);
  const uint8_t fuseLock = AvrPinReadFuseLock(bus);
  if ((fuseLock & kLockBitsRead) != kLockBitsRead) return Failed(kNotErased, 0, fuseLock);
  return FlashBlock(bus, image, 0, std::min(kReplyBytes, image.flashSize), AvrPinPass::kBlankCheck, kNotErased) &&
         EepromBlock(bus, image, 0, std::min(kReplyBytes, image.eepromSize), AvrPinPass::kBlankCheck, kNotErased);
}

bool AvrPinProgramFuse(const AvrPinBus& bus, uint8_t value, uint8_t bits) {
  AvrPinQueueFuseWrite(bus, value);
  const uint8_t got = AvrPinReadFuseLock(bus);
  if (((got ^ value) & bits) == 0) return true;
  return Failed(kWriteFailed, 0, got);
}

bool AvrPinProgramLock(const AvrPinBus& bus, int32_t item) {
  AvrPinQueueLockWrite(bus, AvrPinLockByte(item));
  const uint8_t got = AvrPinReadFuseLock(bus);
  if (AvrPinLockItem(got) == item) return true;
  return Failed(kLockNotWritten, 0, got);
}
