#include "modules/avr/avr_hv_classic.h"

#include <cstdio>

#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/avr/avr_kit.h"
#include "modules/avr/avr_texts.h"

namespace {

constexpr int32_t kProgramMv = 5000;
constexpr int32_t kVppMv = 12000;
constexpr uint32_t kReplyBytes = 64;
constexpr uint32_t kVerifyBlock = 32;
constexpr uint8_t kErased = 0xFF;
constexpr uint8_t kProbeSample = 0x02;  // the chip's XTAL2 level in bit 0
constexpr uint8_t kLockBitsRead = 0xC0;  // LB1 bit 7, LB2 bit 6
constexpr int32_t kLockChoiceWord = 128;
// Every LB1/LB2 combination, also where the box offers two: a choice read
// configuration took from a chip is written back as it was read.
constexpr int32_t kLockChoices = 4;
constexpr int32_t kFuseWord = 0;
constexpr int32_t kCalibrationWord = 64;

// A flash, EEPROM or lock byte is done within 1 ms of /WR's fall; erase
// wants /WR low 5 to 15 ms, a fuse byte 1.0 to 1.8 ms (neither answers on
// RDY/BSY): 10.1 ms and 1.7 ms.
constexpr AvrHvWait kFlashByteWait{kAvrHvShortWait, 2};
constexpr AvrHvWait kEepromByteWait{kAvrHvShortWait, 3};
constexpr AvrHvWait kLockWait{kAvrHvShortWait, 2};
constexpr AvrHvWait kErasePulse{kAvrHvLongWait, 1};
constexpr AvrHvWait kErasePulseMore{kAvrHvPause, 1};
constexpr AvrHvWait kFusePulse{kAvrHvShortWait, 1};
constexpr AvrHvWait kFusePulseMore{kAvrHvPause, 7};
// The paged row (ATmega8): flash page and fuse 4.5 ms, EEPROM page and erase 9 ms.
constexpr AvrHvWait kPageWait{kAvrHvShortWait, 5};
constexpr AvrHvWait kEepromPageWait{kAvrHvShortWait, 10};
constexpr AvrHvWait kPagedEraseWait{kAvrHvLongWait, 1};
constexpr AvrHvWait kPagedFuseWait{kAvrHvShortWait, 5};

constexpr const char* kNoAnswer = "ИМС не отвечает!*芯片无响应!";

bool Paged(const AvrHvClassicState& s) { return s.row.flashPage != 0; }

const AvrHvImage& Image(AvrHvClassicState& s) {
  s.image.buffer = s.buffer;
  return s.image;
}

void Oe(const AvrHvBus& bus, bool high) { AvrHvLine(bus, bus.lines.oe, high); }
void Bs(const AvrHvBus& bus, bool high) { AvrHvLine(bus, bus.lines.bs1, high); }

// The programmer drives the data pins, /OE high, BS low: where a load starts.
void Drive(const AvrHvBus& bus) {
  AvrHvRelease(bus, false);
  Oe(bus, true);
  Bs(bus, false);
}

// --- Entry -------------------------------------------------------------------

// Two samples of XTAL2 with XTAL1 low, then high: a powered chip's oscillator
// inverts XTAL1, an absent one gives equal samples.
bool ProbeAnswers(const AvrHvClassicState& s) {
  SetGndPin(s.row.pins.gnd);
  SetVccLevel(kProgramMv);
  SetVccPin(s.row.pins.vcc);
  PutCmd1(kAvrHvSettle);
  AvrHvLine(s.bus, s.bus.lines.xtal1, false);
  PutCmd1(kProbeSample);
  PutCmd1(kAvrHvSettle);
  AvrHvLine(s.bus, s.bus.lines.xtal1, true);
  PutCmd1(kProbeSample);
  ReadReply64(ReplyBuffer);
  return ((ReplyBuffer[0] ^ ReplyBuffer[1]) & 1) != 0;
}

// Programming mode: /RESET and BS at 0 (the paged row counts its XTAL1
// pulses), then 12 V, the supply checked right after.
bool Enter(const AvrHvClassicState& s) {
  if (s.module->probe && !ProbeAnswers(s) && s.module->probeDecides) {
    PowerDown();
    FailWith(kNoAnswer);
    return false;
  }
  return AvrHvEnterChecked(s.bus, s.row.pins, kProgramMv);
}

// For a step that programs: the chip must be the device line's.
bool EnterLineChip(const AvrHvClassicState& s) {
  return Enter(s) && AvrSignatureAccepted([&](uint8_t* id) { AvrHvReadSignature(s.bus, id); },
                                          [&] { return Enter(s); });
}

// --- The fuse and lock byte ----------------------------------------------------

uint8_t ReadFuseLock(const AvrHvClassicState& s) {
  Drive(s.bus);
  AvrHvLoadCommand(s.bus, kAvrHvReadFuses);
  Bs(s.bus, s.module->readFuseBs);
  AvrHvRelease(s.bus, true);
  Oe(s.bus, false);
  AvrHvCapture();
  Oe(s.bus, true);
  AvrHvRelease(s.bus, false);
  Bs(s.bus, false);
  ReadReply64(ReplyBuffer);
  return ReplyBuffer[0];
}

// For a pass over flash or EEPROM: LB1 and LB2 both programmed hide them.
bool EnterReadable(const AvrHvClassicState& s) {
  if (!Enter(s)) return false;
  if (Paged(s)) return AvrHvReadable(s.bus);
  const uint8_t byte = ReadFuseLock(s);
  if ((byte & kLockBitsRead) != 0) return true;
  FailLocked(byte);
  return false;
}

bool Failed(const char* text, uint32_t address, uint8_t got) {
  LogLine(text);
  FailAt(address, got);
  return false;
}

// The grid's bits of Options word `word`: what a fuse read-back compares.
// Bits no row names are written unprogrammed (1), as the data sheets ask.
uint8_t Named(const AvrHvClassicState& s, int32_t word) {
  return static_cast<uint8_t>(AvrGridBits(s.gridRows, word));
}

uint8_t FuseValue(const AvrHvClassicState& s, int32_t word) {
  return static_cast<uint8_t>(s.arg[word]) | static_cast<uint8_t>(~Named(s, word));
}

// --- Flash and EEPROM, byte by byte --------------------------------------------

// Each byte that is not 0xFF (programming only clears bits) loaded and written
// with its own /WR; the address high byte whenever it changes.
void ProgramFlashBytes(const AvrHvClassicState& s) {
  const AvrHvBus& bus = s.bus;
  Drive(bus);
  AvrHvLoadCommand(bus, kAvrHvWriteFlash);
  int32_t high = -1;
  const uint32_t words = s.image.flashSize / 2;
  for (uint32_t w = 0; w < words; ++w) {
    const uint8_t* pair = s.buffer + 2 * w;
    if (pair[0] != kErased || pair[1] != kErased) {
      if (static_cast<int32_t>(w >> 8) != high) {
        high = static_cast<int32_t>(w >> 8);
        Bs(bus, true);
        AvrHvLoadAddress(bus, w >> 8);
      }
      Bs(bus, false);
      AvrHvLoadAddress(bus, w);
      for (int half = 0; half < 2; ++half) {
        if (pair[half] == kErased) continue;
        AvrHvLoadData(bus, pair[half]);
        Bs(bus, half == 1);
        AvrHvStrobe(bus, kFlashByteWait);
      }
      Bs(bus, false);
    }
    if ((w + 1) % s.module->flushWords == 0) {
      ShowProgress(static_cast<int32_t>(2 * w));
      FlushCommands();
    }
  }
  FlushCommands();
}

void ProgramEepromBytes(const AvrHvClassicState& s) {
  const AvrHvBus& bus = s.bus;
  const bool high = s.module->eepromHighAlways || s.image.eepromSize > 256;
  const uint8_t* data = s.buffer + s.image.flashSize;
  for (uint32_t e = 0; e < s.image.eepromSize; ++e) {
    Drive(bus);
    AvrHvLoadCommand(bus, kAvrHvWriteEeprom);
    AvrHvLoadAddress(bus, e);
    if (high) {
      Bs(bus, true);
      AvrHvLoadAddress(bus, e >> 8);
      Bs(bus, false);
    }
    AvrHvLoadData(bus, data[e]);
    AvrHvStrobe(bus, kEepromByteWait);
    if ((e & 0xFF) == 0xFF) {
      ShowProgress(static_cast<int32_t>(e));
      FlushCommands();
    }
  }
  FlushCommands();
}

// --- Operations ----------------------------------------------------------------

void Read(AvrHvClassicState& s) {
  if (EnterReadable(s) && AvrHvFlashPass(s.bus, Image(s), kReplyBytes, AvrHvPass::kRead)) AvrHvEndOperation();
}

void BlankCheck(AvrHvClassicState& s) {
  if (EnterReadable(s) && AvrHvFlashPass(s.bus, Image(s), kReplyBytes, AvrHvPass::kBlankCheck))
    AvrHvEndOperation();
}

void Verify(AvrHvClassicState& s) {
  if (EnterReadable(s) && AvrHvFlashPass(s.bus, Image(s), kVerifyBlock, AvrHvPass::kVerify)) AvrHvEndOperation();
}

void Write(AvrHvClassicState& s) {
  if (!EnterLineChip(s)) return;
  if (Paged(s)) {
    if (AvrHvProgramFlash(s.bus, Image(s), kWriteFailed)) AvrHvEndOperation();
    return;
  }
  ProgramFlashBytes(s);
  if (AvrHvFlashPass(s.bus, Image(s), kReplyBytes, AvrHvPass::kVerify, kWriteFailed)) AvrHvEndOperation();
}

// The chip erase clears the lock bits: a chip that still reads locked was not
// erased.
void Erase(AvrHvClassicState& s) {
  if (!EnterLineChip(s)) return;
  if (Paged(s)) {
    if (AvrHvEraseChecked(s.bus, kNotErased)) PowerDown();
    return;
  }
  Drive(s.bus);
  AvrHvLoadCommand(s.bus, kAvrHvChipErase);
  AvrHvLine(s.bus, s.bus.lines.wr, false);
  AvrHvWaits(kErasePulse);
  AvrHvWaits(kErasePulseMore);
  AvrHvLine(s.bus, s.bus.lines.wr, true);
  AvrHvWaits(s.module->eraseTail);
  const uint8_t lock = ReadFuseLock(s);
  if ((lock & kLockBitsRead) != kLockBitsRead) {
    Failed(kNotErased, 0, lock);
    return;
  }
  PowerDown();
}

constexpr AvrHvFuse kPagedFuses[] = {AvrHvFuse::kLow, AvrHvFuse::kHigh};

void WriteFuses(AvrHvClassicState& s) {
  if (Paged(s)) {
    const uint8_t values[2] = {FuseValue(s, kFuseWord), FuseValue(s, kFuseWord + 1)};
    const uint8_t named[2] = {Named(s, kFuseWord), Named(s, kFuseWord + 1)};
    if (EnterLineChip(s) && AvrHvProgramFuses(s.bus, kPagedFuses, values, named, false, kWriteFailed)) PowerDown();
    return;
  }
  const uint8_t value = FuseValue(s, kFuseWord);
  if (!EnterLineChip(s)) return;
  Drive(s.bus);
  AvrHvLoadCommand(s.bus, kAvrHvWriteFuse);
  AvrHvLoadData(s.bus, value);
  AvrHvLine(s.bus, s.bus.lines.wr, false);
  AvrHvWaits(kFusePulse);
  AvrHvWaits(kFusePulseMore);
  AvrHvLine(s.bus, s.bus.lines.wr, true);
  AvrHvWaits(kFusePulse);
  const uint8_t got = ReadFuseLock(s);
  if (((got ^ value) & Named(s, kFuseWord)) != 0) {
    Failed(kWriteFailed, 0, got);
    return;
  }
  PowerDown();
}

int32_t Choice(const AvrHvClassicState& s) { return s.arg[kLockChoiceWord]; }

// LB1 and LB2 of a choice, 1 = unprogrammed: bit 1 LB1, bit 0 LB2 (as read
// configuration gives the choice back).
bool Lb1Free(int32_t choice) { return (choice & 2) != 0; }
bool Lb2Free(int32_t choice) { return (choice & 1) != 0; }

void Lock(AvrHvClassicState& s) {
  const int32_t choice = Choice(s);
  const int32_t known = choice >= 0 && choice < kLockChoices ? choice : 0;
  if (!EnterLineChip(s)) return;
  if (Paged(s)) {
    // The paged chip keeps LB1 in bit 0 and LB2 in bit 1, the boot lock bits above.
    const auto value = static_cast<uint8_t>(0xFC | (Lb1Free(known) ? 1 : 0) | (Lb2Free(known) ? 2 : 0));
    if (AvrHvProgramLock(s.bus, value, kLockNotWritten)) PowerDown();
    return;
  }
  Drive(s.bus);
  AvrHvLoadCommand(s.bus, kAvrHvWriteLock);
  AvrHvLoadData(s.bus, AvrHvClassicLockByte(known));
  AvrHvStrobe(s.bus, kLockWait);
  const uint8_t got = ReadFuseLock(s);
  const uint8_t expected = static_cast<uint8_t>((Lb1Free(known) ? 0x80 : 0) | (Lb2Free(known) ? 0x40 : 0));
  if ((got & kLockBitsRead) != expected) {
    Failed(kLockNotWritten, 0, got);
    return;
  }
  PowerDown();
}

void ReadFuses(AvrHvClassicState& s) {
  if (!Enter(s)) return;
  char line[64];
  if (Paged(s)) {
    for (AvrHvFuse f : {AvrHvFuse::kLow, AvrHvFuse::kHigh, AvrHvFuse::kLock}) AvrHvQueueFuseRead(s.bus, f);
    ReadReply64(ReplyBuffer);
    PowerDown();
    std::snprintf(line, sizeof line, "Fuse low=%02x,Fuse Hi=%02x,Lock=%02x", ReplyBuffer[0], ReplyBuffer[1],
                  ReplyBuffer[2]);
    LogLine(line);
    s.arg[kFuseWord] = ReplyBuffer[0];
    s.arg[kFuseWord + 1] = ReplyBuffer[1];
    return;
  }
  const uint8_t byte = ReadFuseLock(s);
  PowerDown();
  std::snprintf(line, sizeof line, "Fuse=%02x", byte);
  LogLine(line);
  s.arg[kFuseWord] = byte;
  if (s.module->lockChoiceBack) s.arg[kLockChoiceWord] = byte >> 6;
}

void ReadId(AvrHvClassicState& s) {
  if (Enter(s)) AvrHvReadId(s.bus);
}

// The calibration byte to its word-grid address when that lies from 1 to the
// last code address; else only logged.
void Calibration(AvrHvClassicState& s) {
  if (!s.module->calibration) {
    FailNotSupported();
    return;
  }
  if (!Enter(s)) return;
  AvrHvQueueSignatureRead(s.bus, 0, true);
  ReadReply64(ReplyBuffer);
  PowerDown();
  const uint8_t value = ReplyBuffer[0];
  const int32_t p = s.arg[kCalibrationWord];
  char line[96];
  if (p >= 1 && static_cast<uint32_t>(p) <= s.row.lastCode) {
    s.buffer[p] = value;
    std::snprintf(line, sizeof line, "Калибровка  0x%02X сохранена в буфере  на :%04X", value, p);
  } else {
    std::snprintf(line, sizeof line, "Калибровочный: 0x%02X", value);
  }
  LogLine(line);
}

// EEPROM progress at its own offsets, closed at the last one.
constexpr AvrHvEepromProgress kEepromProgress{.scaled = false, .againAtDifference = false, .closeAtLast = true};

void ReadData(AvrHvClassicState& s) {
  if (!s.row.eeprom) {
    FailNotSupported();
    return;
  }
  if (EnterReadable(s) && AvrHvEepromPass(s.bus, Image(s), AvrHvPass::kRead, nullptr, kEepromProgress))
    AvrHvEndOperation();
}

void WriteData(AvrHvClassicState& s) {
  if (!s.row.eeprom) {
    FailNotSupported();
    return;
  }
  if (!EnterLineChip(s)) return;
  if (Paged(s)) {
    if (AvrHvProgramEeprom(s.bus, Image(s), kWriteFailed)) AvrHvEndOperation();
    return;
  }
  ProgramEepromBytes(s);
  if (AvrHvEepromPass(s.bus, Image(s), AvrHvPass::kVerify, kWriteFailed, kEepromProgress))
    AvrHvEndOperation();
}

}  // namespace

uint8_t AvrHvClassicLockByte(int32_t choice) {
  if (choice < 0 || choice >= kLockChoices) choice = 0;
  return static_cast<uint8_t>((Lb1Free(choice) ? 0x02 : 0) | (Lb2Free(choice) ? 0x04 : 0));
}

AvrHvBus AvrHvClassicBus(const AvrHvClassicRow& row) {
  AvrHvBus bus;
  bus.entryXtalPulses = row.xtalPulses;
  if (row.flashPage == 0) {
    bus.lines.pagel = 0;
    bus.lines.bs2 = 0;
    return bus;
  }
  bus.flashPage = kPageWait;
  bus.eepromPage = kEepromPageWait;
  bus.fuse = kPagedFuseWait;
  bus.erase = kPagedEraseWait;
  return bus;
}

bool AvrHvClassicTake(AvrHvClassicState& s, const AvrHvClassic& module, const AvrHvClassicRow& row) {
  s.module = &module;
  s.row = row;
  s.bus = AvrHvClassicBus(row);
  s.image = {nullptr, row.lastCode + 1, row.flashPage, row.eeprom ? row.lastEeprom + 1 : 0, row.eepromPage};
  s.gridRows = AvrGridSet(module.gridSets, s.Key("cfg="));
  if (s.gridRows.empty()) return Refuse(s, KeyRefusal("cfg=", s.Key("cfg="), "нет такой группы", "无此组"));
  return true;
}

void AvrHvClassicInit(AvrHvClassicState& s) {
  LoadFpgaBitstream(s.configuration);
  if (s.showPicture != nullptr) s.showPicture();
  SetGndPin(s.row.pins.gnd);
  SetVccLevel(kProgramMv);
  SetVppLevel(kVppMv);
}

ChipDescription AvrHvClassicChip(const AvrHvClassicState& s) {
  ChipDescription chip = AvrHvChipOf(s.image, s.row.pins.gnd, s.row.contacts);
  if (!s.row.eeprom) chip.dataStart = 0;  // no data area
  return chip;
}

const FamilyOp<AvrHvClassicState> kAvrHvClassicOps[12] = {
    {kOpErase, Erase},
    {kOpBlankCheck, BlankCheck},
    {kOpWrite, Write},
    {kOpVerify, Verify},
    {kOpWriteConfig, WriteFuses},
    {kOpProtect, Lock},
    {kOpRead, Read},
    {kOpReadId, ReadId},
    {kOpReadConfig, ReadFuses},
    {kOpReadCalibration, Calibration},
    {kOpReadData, ReadData},
    {kOpWriteData, WriteData},
};
