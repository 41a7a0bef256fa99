#include "modules/avr/avr_hv_family.h"

#include <algorithm>
#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/avr/avr_hv_passes.h"
#include "modules/avr/avr_kit.h"
#include "modules/avr/avr_texts.h"
#include "shell/pictures.h"

namespace {

constexpr int32_t kVppMv = 12000;
constexpr int32_t kRaisedMv = 5000;  // ATmega163's verify supply
constexpr uint32_t kReplyBytes = 64;
constexpr uint32_t kVerifyBlock = 32;  // 16 words to a reply
constexpr uint8_t kLockModeBits = 0x03;  // LB1, LB2: 11 = no lock mode
constexpr int32_t kWordGrid = 64;        // Options [64..67]: calibration targets

constexpr const char* kCopiedByName = "Копир. калибровки  %s в  буфер :0x%05X";
constexpr const char* kCopiedOne = "Копир. калибровки  в  буфер :0x%05X";
const char* const kCopyNames[kAvrMostCalibrationBytes] = {"1MГц", "2MГц", "4MГц", "8MГц"};

bool Enter(const AvrHvModuleState& s, int32_t mv) { return AvrHvEnterChecked(s.bus, s.pins, mv); }
// For a step that programs: the chip must be the device line's.
bool EnterLineChip(const AvrHvModuleState& s, int32_t mv) {
  return Enter(s, mv) && AvrSignatureAccepted([&](uint8_t* id) { AvrHvReadSignature(s.bus, id); },
                                              [&] { return Enter(s, mv); });
}
// For a pass over flash or EEPROM: the lock must not hide them.
bool EnterReadable(const AvrHvModuleState& s) { return Enter(s, s.readMv) && AvrHvReadable(s.bus); }

AvrHvImage Image(const AvrHvModuleState& s) {
  return {s.buffer, s.flashSize, s.flashPage, s.eepromSize, s.eepromPage};
}

// The bus driven by the programmer, /OE high: where every load starts.
void Drive(const AvrHvModuleState& s) {
  AvrHvRelease(s.bus, false);
  AvrHvLine(s.bus, s.bus.lines.oe, true);
}

// --- Flash -------------------------------------------------------------------

using Pass = AvrHvPass;

bool FlashPass(const AvrHvModuleState& s, Pass pass, uint32_t block) {
  return AvrHvFlashPass(s.bus, Image(s), block, pass);
}

void Read(AvrHvModuleState& s) {
  if (EnterReadable(s) && FlashPass(s, Pass::kRead, kReplyBytes)) AvrHvEndOperation();
}

void BlankCheck(AvrHvModuleState& s) {
  if (EnterReadable(s) && FlashPass(s, Pass::kBlankCheck, kReplyBytes)) AvrHvEndOperation();
}

void Verify(AvrHvModuleState& s) {
  if (s.module->verifyRaisesSupply) s.readMv = s.writeMv = kRaisedMv;
  if (EnterReadable(s) && FlashPass(s, Pass::kVerify, kVerifyBlock)) AvrHvEndOperation();
}

void Write(AvrHvModuleState& s) {
  if (EnterLineChip(s, s.writeMv) && AvrHvProgramFlash(s.bus, Image(s), kWriteFailed, AvrHvFlashCheck::kBytePerPage))
    AvrHvEndOperation();
}

// --- Erase, fuses, lock ------------------------------------------------------

uint8_t ReadOne(const AvrHvModuleState& s, AvrHvFuse fuse) {
  AvrHvQueueFuseRead(s.bus, fuse);
  return ReadReply64(ReplyBuffer);
}

// Erase clears the lock bits: a chip that still reads locked was not erased.
// The fuses stay as they were, as the chip's own erase leaves them: set to
// 0xFF they would turn serial programming off and pick an external clock.
void Erase(AvrHvModuleState& s) {
  if (!EnterLineChip(s, s.writeMv)) return;
  Drive(s);
  AvrHvLoadCommand(s.bus, kAvrHvChipErase);
  AvrHvStrobe(s.bus, s.bus.erase);
  const uint8_t lock = ReadOne(s, AvrHvFuse::kLock);
  PowerDown();
  if ((lock & kLockModeBits) != kLockModeBits) {
    LogLine(kNotErased);
    FailAt(0, lock);
  }
}

// Fuse bytes in Options: what each layout keeps where.
struct FuseSlot {
  AvrHvFuse fuse;
  int32_t word;   // Options word
  int32_t shift;  // bit position in it
};

std::span<const FuseSlot> Slots(AvrHvFuseLayout layout) {
  static constexpr FuseSlot kLowHigh[] = {{AvrHvFuse::kLow, 0, 0}, {AvrHvFuse::kHigh, 1, 0}};
  static constexpr FuseSlot kPacked[] = {
      {AvrHvFuse::kLow, 0, 0}, {AvrHvFuse::kHigh, 0, 8}, {AvrHvFuse::kExtended, 0, 16}};
  static constexpr FuseSlot kOne[] = {{AvrHvFuse::kLow, 0, 0}};
  switch (layout) {
    case AvrHvFuseLayout::kLowHigh:
    case AvrHvFuseLayout::kLowHighApart:
      return kLowHigh;
    case AvrHvFuseLayout::kPacked:
      return kPacked;
    case AvrHvFuseLayout::kOne:
      break;
  }
  return kOne;
}

// The grid's bits of a slot: what its read-back compares. Bits no row names
// are written unprogrammed (1), as the data sheets ask of unused fuse bits.
uint8_t NamedBits(const AvrHvModuleState& s, const FuseSlot& slot) {
  return static_cast<uint8_t>(AvrGridBits(s.gridRows, slot.word) >> slot.shift);
}

uint8_t SlotValue(const AvrHvModuleState& s, const FuseSlot& slot) {
  return static_cast<uint8_t>(static_cast<uint32_t>(s.arg[slot.word]) >> slot.shift) |
         static_cast<uint8_t>(~NamedBits(s, slot));
}

// Writes the slots [first, first + n) in one power cycle and reads them back;
// false after a failure (at the slot's index, with the byte read).
bool WriteSlots(const AvrHvModuleState& s, std::span<const FuseSlot> slots, size_t first, size_t n) {
  uint8_t values[3] = {};
  if (!EnterLineChip(s, s.writeMv)) return false;
  for (size_t k = first; k < first + n; ++k) {
    values[k] = SlotValue(s, slots[k]);
    AvrHvWriteFuse(s.bus, slots[k].fuse, values[k]);
  }
  for (size_t k = first; k < first + n; ++k) AvrHvQueueFuseRead(s.bus, slots[k].fuse);
  ReadReply64(ReplyBuffer);
  PowerDown();
  for (size_t k = first; k < first + n; ++k) {
    const uint8_t got = ReplyBuffer[k - first];
    if (((got ^ values[k]) & NamedBits(s, slots[k])) == 0) continue;
    LogLine(kWriteFailed);
    FailAt(static_cast<uint32_t>(k), got);
    return false;
  }
  return true;
}

// The lock bits are operation 26's: never written here.
void WriteConfig(AvrHvModuleState& s) {
  const std::span<const FuseSlot> slots = Slots(s.module->fuses);
  if (s.module->fuses == AvrHvFuseLayout::kLowHigh) {
    WriteSlots(s, slots, 0, slots.size());
    return;
  }
  for (size_t k = 0; k < slots.size(); ++k)
    if (!WriteSlots(s, slots, k, 1)) return;
}

void Lock(AvrHvModuleState& s) {
  if (!EnterLineChip(s, s.writeMv)) return;
  const auto value = static_cast<uint8_t>(s.arg[s.module->lockWord]);
  AvrHvWriteFuse(s.bus, AvrHvFuse::kLock, value);
  const uint8_t lock = ReadOne(s, AvrHvFuse::kLock);
  PowerDown();
  if (((lock ^ value) & kLockModeBits) != 0) {
    LogLine(kLockNotWritten);
    FailAt(0, lock);
  }
}

void ReadFuses(AvrHvModuleState& s) {
  if (!Enter(s, s.readMv)) return;
  const std::span<const FuseSlot> slots = Slots(s.module->fuses);
  for (const FuseSlot& slot : slots) AvrHvQueueFuseRead(s.bus, slot.fuse);
  AvrHvQueueFuseRead(s.bus, AvrHvFuse::kLock);
  ReadReply64(ReplyBuffer);
  PowerDown();
  const size_t n = slots.size();
  const uint8_t lock = ReplyBuffer[n];
  const uint8_t* f = ReplyBuffer;
  char line[96];
  switch (s.module->fuses) {
    case AvrHvFuseLayout::kLowHigh:
    case AvrHvFuseLayout::kLowHighApart:
      std::snprintf(line, sizeof line, s.module->fuseLine, f[0], f[1], lock);
      s.arg[0] = f[0];
      s.arg[1] = f[1];
      if (s.module->fuses == AvrHvFuseLayout::kLowHighApart) s.arg[2] = lock;
      break;
    case AvrHvFuseLayout::kPacked:
      std::snprintf(line, sizeof line, s.module->fuseLine, f[0], f[1], lock, f[2]);
      s.arg[0] = static_cast<int32_t>(f[0] | f[1] << 8 | f[2] << 16 | static_cast<uint32_t>(lock) << 24);
      break;
    case AvrHvFuseLayout::kOne:
      std::snprintf(line, sizeof line, s.module->fuseLine, f[0], lock);
      s.arg[0] = f[0];
      s.arg[2] = lock;
      break;
  }
  LogLine(line);
}

void ReadId(AvrHvModuleState& s) {
  if (Enter(s, s.readMv)) AvrHvReadId(s.bus);
}

// --- Calibration -------------------------------------------------------------

// Byte i goes to the buffer address of grid row i, when that lies inside the
// image up to the last code address plus the last EEPROM address.
void Calibration(AvrHvModuleState& s) {
  const int32_t n = s.module->calibrationBytes;
  if (n == 0) {
    FailNotSupported();
    return;
  }
  if (!Enter(s, s.readMv)) return;
  for (int32_t i = 0; i < n; ++i) AvrHvQueueSignatureRead(s.bus, static_cast<uint8_t>(i), true);
  ReadReply64(ReplyBuffer);
  PowerDown();
  const uint8_t* b = ReplyBuffer;
  char line[128];
  if (n == 1) {
    std::snprintf(line, sizeof line, kAvrHvOneCalibrationRead, b[0]);
  } else {
    std::snprintf(line, sizeof line, kAvrHvFourCalibrationsRead, b[0], b[1], b[2], b[3]);
  }
  LogLine(line);
  const uint32_t last = s.flashSize - 1 + s.eepromSize - 1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t target = s.arg[kWordGrid + i];
    if (target <= 0 || static_cast<uint32_t>(target) > last) continue;
    s.buffer[target] = b[i];
    if (n == 1) {
      std::snprintf(line, sizeof line, kCopiedOne, static_cast<unsigned>(target));
    } else {
      std::snprintf(line, sizeof line, kCopiedByName, kCopyNames[i], static_cast<unsigned>(target));
    }
    LogLine(line);
  }
}

// --- EEPROM ------------------------------------------------------------------

// EEPROM progress at its own offsets, closed at the last one; a difference
// does not show it again.
constexpr AvrHvEepromProgress kEepromProgress{.scaled = false, .againAtDifference = false, .closeAtLast = true};

bool EepromPass(const AvrHvModuleState& s, Pass pass) {
  return AvrHvEepromPass(s.bus, Image(s), pass, kWriteFailed, kEepromProgress);
}

void ReadData(AvrHvModuleState& s) {
  if (EnterReadable(s) && EepromPass(s, Pass::kRead)) AvrHvEndOperation();
}

// One EEPROM byte: address, data and a /WR of its own (chips without an EEPROM
// page buffer).
void WriteEepromByte(const AvrHvModuleState& s, uint32_t e, uint8_t value) {
  Drive(s);
  AvrHvLine(s.bus, s.bus.lines.bs1, false);
  AvrHvLoadCommand(s.bus, kAvrHvWriteEeprom);
  AvrHvLoadAddress(s.bus, e);
  AvrHvLine(s.bus, s.bus.lines.bs1, true);
  AvrHvLoadAddress(s.bus, e >> 8);
  AvrHvLine(s.bus, s.bus.lines.bs1, false);
  AvrHvLoadData(s.bus, value);
  AvrHvStrobe(s.bus, s.bus.eepromPage);
}

void WriteData(AvrHvModuleState& s) {
  if (!EnterLineChip(s, s.writeMv)) return;
  const uint8_t* data = s.buffer + s.flashSize;
  Drive(s);
  if (s.eepromPage == 0) {
    for (uint32_t e = 0; e < s.eepromSize; ++e) {
      WriteEepromByte(s, e, data[e]);
      if ((e & 0xFF) == 0xFF) FlushCommands();
    }
  } else {
    for (uint32_t a = 0; a < s.eepromSize; a += s.eepromPage) {
      ShowProgress(static_cast<int32_t>(a));
      AvrHvWriteEepromPage(s.bus, data, a, s.eepromPage);
      FlushCommands();
    }
  }
  if (EepromPass(s, Pass::kVerify)) AvrHvEndOperation();
}

}  // namespace

// --- Selection and describe ----------------------------------------------------

void AvrHvTakeRow(AvrHvModuleState& s, const AvrHvChipRow& row) {
  s.bus = s.module->bus;
  s.bus.entryXtalPulses = row.xtalPulses;
  s.pins = row.pins;
  s.contacts = row.contacts;
  s.configuration = row.configuration;
  s.flashSize = row.lastCode + 1;
  s.flashPage = row.flashPage;
  s.eepromSize = row.lastEeprom + 1;
  s.eepromPage = row.eepromPage;
}

bool AvrHvTakeGridSet(AvrHvModuleState& s, const char* const* sets) {
  s.gridRows = AvrGridSet(sets, s.Key("cfg="));
  if (!s.gridRows.empty()) return true;
  return Refuse(s, KeyRefusal("cfg=", s.Key("cfg="), "нет такой группы", "无此组"));
}

void AvrHvModuleInit(AvrHvModuleState& s) {
  LoadFpgaBitstream(s.configuration);
  if (s.showPicture != nullptr) s.showPicture();
  SetGndPin(s.pins.gnd);
  SetVccLevel(s.writeMv);
  SetVppLevel(kVppMv);
}

ChipDescription AvrHvModuleChip(const AvrHvModuleState& s) { return AvrHvChipOf(Image(s), s.pins.gnd, s.contacts); }

const char* const* AvrHvModulePickList(const AvrHvModuleState& s, const AvrHvModule& module, const char** out) {
  DirectiveBuilder list(out);
  list.CopyFixed(module.fixedList);
  if (s.selected) AvrAddGrid(list, s.gridRows);
  list.End();
  return out;
}

const FamilyOp<AvrHvModuleState> kAvrHvModuleOps[12] = {
    {kOpErase, Erase},
    {kOpBlankCheck, BlankCheck},
    {kOpWrite, Write},
    {kOpVerify, Verify},
    {kOpWriteConfig, WriteConfig},
    {kOpProtect, Lock},
    {kOpRead, Read},
    {kOpReadId, ReadId},
    {kOpReadConfig, ReadFuses},
    {kOpReadCalibration, Calibration},
    {kOpReadData, ReadData},
    {kOpWriteData, WriteData},
};

// --- ATmega161 and ATmega162 ---------------------------------------------------

namespace {

constexpr uint64_t kDip40Contacts = SocketPins(1, 40);
constexpr uint64_t kAdapterContacts =
    SocketPins(1, 9) | SocketPins(11, 20) | SocketPins(22, 31) | SocketPins(33, 42) | SocketPins(48, 48);
constexpr int32_t kMega162Pulses = 10;  // its data sheet asks for 6 with /RESET at 0

// Pins are {VCC, GND, /RESET}; the package puts them.
constexpr AvrHvChipRow kMega16xRows[kAvrHvMega16xRows] = {
    {"Exit", nullptr, {0, 0, 0}, 0, 0, 0, 0, 0, 0},
    {"1: ATmega161 8kx16", nullptr, {40, 20, 9}, 0x3FFF, 0x1FF, 0, 128, kDip40Contacts, 0},
    // The ATmega162's EEPROM takes its bytes through a 4-byte page buffer.
    {"2: ATmega162 8kx16", nullptr, {40, 20, 9}, 0x3FFF, 0x1FF, 4, 128, kDip40Contacts, kMega162Pulses},
    {"3: ATmega163 8kx16", nullptr, {30, 31, 29}, 0x3FFF, 0x1FF, 0, 128, kDip40Contacts, 0},
};
AvrHvChipRow Mega16xTable[kAvrHvMega16xRows];
constexpr int32_t kMega163Row = 3;

bool Mega16xServes(const AvrHvChipRow& row) { return &row != &Mega16xTable[kMega163Row]; }

}  // namespace

bool AvrHvChooseMega16x(AvrHvModuleState& s, const char* const* gridSets) {
  const AvrHvChipRow* row =
      SelectRow<AvrHvChipRow, kAvrHvMega16xRows>(s, Mega16xTable, kMega16xRows, Mega16xServes);
  if (row == nullptr) return false;
  AvrHvTakeRow(s, *row);
  if (DeviceHasOption("*P44") || DeviceHasOption("*Q44")) {
    s.pins = {42, 20, 8};
    s.contacts = kAdapterContacts;
    s.configuration = "at90s8515plcc44.bit";
  } else {
    s.configuration = "at90s8515dip40.bit";
  }
  s.showPicture = ShowPackage51;
  return AvrHvTakeGridSet(s, gridSets);
}
