#include "modules/pic/pic18f_units.h"

#include <algorithm>
#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/pic/pic18_part_facts.h"

namespace {

constexpr int kEraseBox = 1;
constexpr uint8_t kModeLine = 3;
constexpr uint32_t kReadBack = 64;  // bytes an erase reads back where it began
constexpr uint32_t kPanelRow = 8;   // bytes per row in single-panel mode
constexpr uint32_t kProgressEvery = 256;
constexpr int kDataWaits = 5;       // short waits after each data write (the part's 4 ms)

constexpr const char* kNoContact = "Неконтакт пина!*引脚接触不良!";

uint32_t CodeSize(const Pic18State& s) { return static_cast<uint32_t>(s.row->lastCodeAddress + 1); }

// The identification check of P18FXX2: in circuit only that the chip answers;
// in the socket the part of ExpectedId (DEVID1 with or without its revision
// bits, and DEVID2); another chip goes on only where the operator says so
// (IdAccepted). It runs in a cycle of its own and leaves the supplies off.
bool ChipAnswers(const Pic18FlashState& s) {
  if (!s.flash->checksId) return true;
  const bool inCircuit = s.package == &kPic18Isp;
  if (!inCircuit && ExpectedId[0] == 0 && ExpectedId[1] == 0) return true;
  uint8_t id[2];
  if (!Pic18ReadDeviceId(s, id)) return false;
  LastReadId[0] = id[0];
  LastReadId[1] = id[1];
  if (inCircuit) {
    if (id[0] != 0xFF || id[1] != 0xFF) return true;
    FailWith(kNoContact);
    return false;
  }
  const uint8_t part[2] = {id[0] == ExpectedId[0] ? id[0] : static_cast<uint8_t>(id[0] & 0xE0), id[1]};
  return IdAccepted(part, 2);
}

bool StartChecked(const Pic18FlashState& s, int32_t levelMv) { return ChipAnswers(s) && StartPic18Cycle(s, levelMv); }

// Table reads of `count` bytes from `address` (line 3 up).
void ReadAt(const Pic18State& s, uint32_t address, uint32_t count, uint8_t* dest) {
  Pic18SetTablePointer(s, address);
  SetControlLine(kModeLine);
  Pic18ReadBytes(s, count, dest);
}

// Within a cycle: a chip whose configuration bytes show any block of its code
// (with `data` the data EEPROM) hidden fails with the protection's message,
// supplies off. A part reads the protection bits of blocks it has not got as
// 0: the bits held are those of the part whose device ID the chip reads, one
// for each block it has; a chip whose ID the table has not got is held to
// every one the grid names.
bool NotProtected(const Pic18State& s, bool data) {
  uint8_t bytes[kPic18ConfigBytes];
  ReadAt(s, kPic18ConfigAddress, kPic18ConfigBytes, bytes);
  uint8_t id[2];
  ReadAt(s, kPic18DeviceId, 2, id);
  const Pic18PartFacts* part = FindPic18PartFacts(id[0], id[1]);
  for (uint32_t k = 0; k < kPic18ConfigBytes; ++k) {
    uint32_t bits = PicProtectionBits(s, int32_t(k), data);
    if (part != nullptr) bits = data ? part->dataProtection[k] : part->codeProtection[k];
    if ((bytes[k] & bits) == bits) continue;
    PowerDown();
    return PicNotProtected(bits, bytes[k]);
  }
  return true;
}

// A read cycle with the table pointer at `address` and line 3 up; with
// `protection` a protected chip is refused first. A write's read-back leaves
// the identification out (`id`): it is the chip that was checked.
bool StartReading(const Pic18FlashState& s, uint32_t address, bool protection = false, bool id = true) {
  if (!(id ? StartChecked(s, s.readSupply) : StartPic18Cycle(s, s.readSupply))) return false;
  if (protection && !NotProtected(s, false)) return false;
  Pic18SetTablePointer(s, address);
  SetControlLine(kModeLine);
  return true;
}

// The buffer's word at a; bytes from `end` on are blank.
uint16_t WordAt(const Pic18State& s, uint32_t a, uint32_t end) {
  const uint8_t low = a < end ? s.buffer[a] : 0xFF;
  const uint8_t high = a + 1 < end ? s.buffer[a + 1] : 0xFF;
  return static_cast<uint16_t>(high << 8 | low);
}

// One row: table writes with post-increment, the last one starting the
// programming, then the hold.
void WriteRow(const Pic18State& s, uint32_t a, uint32_t bytes, uint32_t end) {
  Pic18SetTablePointer(s, a);
  for (uint32_t k = 0; k < bytes; k += 2) {
    const uint8_t command = k + 2 < bytes ? kPic18TableWriteInc2 : kPic18TableWriteStart;
    Pic18SendFrame(s, command, WordAt(s, a + k, end));
  }
  Pic18ProgramHold(s);
}

// Code and ID writes of the FXX2 parts go to one panel at a time: 0x3C0006 = 0.
void SinglePanelMode(const Pic18State& s) {
  Pic18Cores(s, {kPic18Movlw + 0x3C, kPic18MovwfTblptrU, kPic18Movlw + 0x00, kPic18MovwfTblptrH, kPic18Movlw + 0x06,
                 kPic18MovwfTblptrL});
  Pic18SendFrame(s, kPic18TableWrite, 0);
}

// An erase gives no status: a cycle of its own reads back the start of what
// it erased, and a byte that is not blank fails there.
bool ErasedBack(const Pic18FlashState& s, const Pic18EraseChoice& choice) {
  if (choice.codeFromZero) {
    // The chip the erase checked: the operator is not asked about it again.
    if (!StartReading(s, 0, false, false) || !Pic18BlankCheck(s, 0, std::min(kReadBack, CodeSize(s)))) return false;
    PowerDown();
  }
  if (choice.data && s.row->dataBytes > 0) {
    if (!StartPic18Cycle(s, s.readSupply)) return false;
    ClearControlLine(kModeLine);
    Pic18Cores(s, {kPic18ClearEepgd, kPic18ClearCfgs});
    uint8_t read[kReadBack];
    const uint32_t count = std::min(kReadBack, static_cast<uint32_t>(s.row->dataBytes));
    Pic18ReadDataBytes(s, count, read, s.flash->dataNopFrame);
    for (uint32_t i = 0; i < count; ++i) {
      if (read[i] == 0xFF) continue;
      FailAt(s.dataStart + i, read[i]);
      return false;
    }
    PowerDown();
  }
  return true;
}

bool HasData(const Pic18State& s) {
  if (s.row->dataBytes > 0) return true;
  FailNotSupported();
  return false;
}

}  // namespace

void Pic18fErase(Pic18FlashState& s) {
  int32_t item;
  if (!ItemChosen(s, kEraseBox, static_cast<int32_t>(s.flash->erases.size()), item)) return;
  if (!StartChecked(s, s.writeSupply)) return;
  const Pic18EraseChoice& choice = s.flash->erases[static_cast<size_t>(item)];
  ClearControlLine(kModeLine);
  if (s.flash->erase16) {
    const uint8_t high = static_cast<uint8_t>(choice.code >> 8);
    const uint8_t low = static_cast<uint8_t>(choice.code & 0xFF);
    Pic18SetTablePointer(s, kPic18EraseHigh);
    Pic18SendFrame(s, kPic18TableWrite, static_cast<uint16_t>(high << 8 | high));
    Pic18SetTablePointer(s, kPic18EraseLow);
    Pic18SendFrame(s, kPic18TableWrite, static_cast<uint16_t>(low << 8 | low));
  } else {
    Pic18SetTablePointer(s, kPic18EraseLow);
    Pic18SendFrame(s, kPic18TableWrite, choice.code);
  }
  Pic18Cores(s, {kPic18Nop, kPic18Nop});
  PutCmd1(kPic18EraseWait);
  PowerDown();
  ErasedBack(s, choice);
}

void Pic18fBlankCheck(Pic18FlashState& s) {
  if (!StartReading(s, 0, true) || !Pic18BlankCheck(s, 0, CodeSize(s))) return;
  ShowProgress(-1);
  PowerDown();
}

namespace {

void VerifyCode(const Pic18FlashState& s, bool id) {
  if (!StartReading(s, 0, true, id) || !Pic18Verify(s, 0, CodeSize(s))) return;
  ShowProgress(-1);
  PowerDown();
}

}  // namespace

void Pic18fVerify(Pic18FlashState& s) { VerifyCode(s, true); }

void Pic18fReadBack(Pic18FlashState& s) { VerifyCode(s, false); }

void Pic18fRead(Pic18FlashState& s) {
  if (!StartReading(s, 0, true)) return;
  Pic18ReadInto(s, CodeSize(s));
  ShowProgress(-1);
  PowerDown();
  if (s.flash->logsRead) LogLine("OK");
}

void Pic18fWrite(Pic18FlashState& s) {
  if (!StartChecked(s, s.writeSupply)) return;
  ClearControlLine(kModeLine);
  if (s.flash->singlePanel) {
    Pic18Cores(s, {kPic18SetEepgd, kPic18SetCfgs, kPic18SetFree});
    SinglePanelMode(s);
  }
  Pic18Cores(s, {kPic18SetEepgd, kPic18ClearCfgs});
  FlushCommands();
  const uint32_t row = s.flash->singlePanel ? kPanelRow : s.writeBuffer;
  const uint32_t size = CodeSize(s);
  for (uint32_t a = 0; a < size; a += row) {
    const bool report = a % kProgressEvery == 0;
    if (report || !s.flash->singlePanel) ShowProgress(static_cast<int32_t>(a));
    WriteRow(s, a, row, size);
    if (report || !s.flash->singlePanel) FlushCommands();
  }
  FlushCommands();
  PowerDown();
  // The chip's status is not shifted out: what was written is read back, and
  // the first byte that did not take fails at its address.
  Pic18fReadBack(s);
}

void Pic18fReadId(Pic18FlashState& s) {
  uint8_t id[2];
  if (!Pic18ReadDeviceId(s, id)) return;
  LastReadId[0] = id[0];
  LastReadId[1] = id[1];
  char line[48];
  std::snprintf(line, sizeof line, s.flash->idLog, id[0], id[1]);
  LogLine(line);
}

void Pic18fReadConfig(Pic18FlashState& s) {
  if (!StartChecked(s, s.readSupply)) return;
  uint8_t bytes[kPic18ConfigRead + kPic18IdBytes];
  ReadAt(s, kPic18ConfigAddress, kPic18ConfigRead, bytes);
  ReadAt(s, kPic18IdAddress, kPic18IdBytes, bytes + kPic18ConfigRead);
  PowerDown();
  Pic18TakeConfig(s, bytes);
  // The IDs go where the buffer keeps them, for the next ID write.
  std::copy(bytes + kPic18ConfigRead, bytes + kPic18ConfigRead + kPic18IdBytes, s.buffer + kPic18IdAddress);
}

// The ID locations from the buffer (0x200000..0x200007), then the
// configuration bytes from Options [0..13], each in a cycle of its own.
void Pic18fWriteConfig(Pic18FlashState& s) {
  if (!StartChecked(s, s.writeSupply)) return;
  ClearControlLine(kModeLine);
  Pic18Cores(s, {kPic18SetEepgd, kPic18SetCfgs});
  SinglePanelMode(s);
  Pic18Cores(s, {kPic18SetEepgd, kPic18ClearCfgs});
  WriteRow(s, kPic18IdAddress, kPic18IdBytes, kPic18IdAddress + kPic18IdBytes);
  PowerDown();

  if (!StartPic18Cycle(s, s.writeSupply)) return;
  ClearControlLine(kModeLine);
  Pic18Cores(s, {kPic18SetEepgd, kPic18SetCfgs});
  if (s.flash->gotoBeforeConfig) Pic18Cores(s, {kPic18Goto100000[0], kPic18Goto100000[1]});
  uint8_t bytes[kPic18ConfigBytes];
  for (uint32_t k = 0; k < kPic18ConfigBytes; ++k) bytes[k] = static_cast<uint8_t>(s.arg[k] & 0xFF);
  Pic18WriteConfigBytes(s, bytes, kPic18ConfigBytes, s.flash->configWaits);
  PowerDown();
  Pic18ConfigTook(s, bytes, s.buffer + kPic18IdAddress);
}

void Pic18fReadData(Pic18FlashState& s) {
  if (!HasData(s) || !StartChecked(s, s.readSupply) || !NotProtected(s, true)) return;
  ClearControlLine(kModeLine);
  Pic18Cores(s, {kPic18ClearEepgd, kPic18ClearCfgs});
  Pic18ReadDataBytes(s, static_cast<uint32_t>(s.row->dataBytes), s.buffer + s.dataStart, s.flash->dataNopFrame);
  FlushCommands();
  PowerDown();
  char line[64];
  std::snprintf(line, sizeof line, "OK,Чтен.EE данных в буфер на %06x", s.dataStart);
  LogLine(line);
}

// Every byte, then every byte read back in a cycle of its own: the chip's
// status is not shifted out, so the read-back is what says it took.
void Pic18fWriteData(Pic18FlashState& s) {
  if (!HasData(s) || !StartChecked(s, s.writeSupply)) return;
  ClearControlLine(kModeLine);
  Pic18Cores(s, {kPic18ClearEepgd, kPic18ClearCfgs});
  const uint32_t size = static_cast<uint32_t>(s.row->dataBytes);
  const uint32_t step = CodeSize(s) / size;
  const uint8_t* data = s.buffer + s.dataStart;
  for (uint32_t i = 0; i < size; ++i) {
    ShowProgress(static_cast<int32_t>(step * i));
    ClearControlLine(kModeLine);
    Pic18Cores(s, {static_cast<uint16_t>(kPic18Movlw + (i & 0xFF)), kPic18MovwfEeadr,
                   static_cast<uint16_t>(kPic18Movlw + ((i >> 8) & 0xFF)), kPic18MovwfEeadrh,
                   static_cast<uint16_t>(kPic18Movlw + data[i]), kPic18MovwfEedata, kPic18SetWren});
    if (s.flash->dataUnlock) Pic18Cores(s, {kPic18Movlw + 0x55, kPic18MovwfEecon2, kPic18Movlw + 0xAA, kPic18MovwfEecon2});
    Pic18Cores(s, {kPic18SetWr, kPic18MovfEecon1, kPic18MovwfTablat});
    if (s.flash->dataNopFrame) {
      Pic18Core(s, kPic18Nop);
      SetControlLine(kModeLine);
      Pic18SendFrame(s, kPic18ShiftOut, 0xFFFF);
      ClearControlLine(kModeLine);
      Pic18ProgramHold(s);
    } else {
      SetControlLine(kModeLine);
    }
    for (int k = 0; k < kDataWaits; ++k) PutCmd1(kPicShortWait);
    FlushCommands();
  }
  if (s.flash->dataUnlock) Pic18Core(s, kPic18ClearWren);
  SetControlLine(kModeLine);
  FlushCommands();
  PowerDown();
  if (!Pic18CheckData(s, s.flash->dataNopFrame)) return;
  ShowProgress(-1);
}

void Pic18fConfigFromBuffer(Pic18FlashState& s) { Pic18ConfigFromBuffer(s); }

const FamilyOp<Pic18FlashState> kPic18fOps[11] = {
    {kOpConfigFromBuffer, Pic18fConfigFromBuffer},
    {kOpErase, Pic18fErase},
    {kOpBlankCheck, Pic18fBlankCheck},
    {kOpWrite, Pic18fWrite},
    {kOpVerify, Pic18fVerify},
    {kOpWriteConfig, Pic18fWriteConfig},
    {kOpRead, Pic18fRead},
    {kOpReadId, Pic18fReadId},
    {kOpReadConfig, Pic18fReadConfig},
    {kOpReadData, Pic18fReadData},
    {kOpWriteData, Pic18fWriteData},
};
