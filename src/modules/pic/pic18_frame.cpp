/*
 * Programs and reads PIC18 parts by sending them 4-bit commands with 16-bit operands through the
 * programmer's ports and control lines. TakePic18Chip fixes the package, pins and size, SetUpPic18
 * loads the matching bitstream and levels, and StartPic18Cycle then powers the chip for each job.
 * Inside a cycle the table pointer is set by instructions the chip executes, and the byte loops
 * follow it with post-incrementing reads. The mode line is shared by all of them: it is low for
 * sent frames and must be raised again before reading.
 */
#include "modules/pic/pic18_frame.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/hex_data_layout.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/pic/pic18_part_facts.h"
#include "shell/pictures.h"

namespace {

// The size of one ReadReply64 answer, and so the most bytes a single batch of read frames may ask
// for.
constexpr uint32_t kReplyBytes = 64;
constexpr uint8_t kLongWait = 0x1B;
constexpr uint8_t kCommandPort = 0;
constexpr uint8_t kLowPort = 1;
constexpr uint8_t kHighPort = 3;
constexpr uint8_t kStrobeLine = 1;
constexpr uint8_t kPanelLine = 2;
// Low while instructions and table writes are sent, high before read frames. Pic18SetTablePointer
// leaves it low.
constexpr uint8_t kModeLine = 3;
// Held low for the length of a programming pulse, see Pic18ProgramHold.
constexpr uint8_t kHoldLine = 4;

// The major version is a character, so it is compared with '5' and not with the number 5.
bool OldFirmware() { return FirmwareMajor() < '5'; }

// Called while the strobe is low; with firmware 5 and later it sends nothing.
void Fillers(const Pic18State& s) {
  if (!OldFirmware()) return;
  for (uint8_t k = 0; k < s.protocol.fillerCount; ++k) PutCmd1(s.protocol.filler);
}

// Calls check(address, count, block) for each block of up to 64 bytes read.
template <class Check>
bool EachBlock(const Pic18State& s, uint32_t from, uint32_t size, Check check) {
  uint8_t block[kReplyBytes];
  // The address only labels the blocks: the caller must already have set the table pointer to
  // `from` and raised the mode line. A size of 100 gives blocks of 64 and 36 bytes, a size of 0
  // reads nothing and succeeds, and the first false from check ends the loop.
  for (uint32_t a = from; a < from + size; a += kReplyBytes) {
    const uint32_t count = std::min(kReplyBytes, from + size - a);
    ShowProgress(static_cast<int32_t>(a - from));
    Pic18ReadBytes(s, count, block);
    if (!check(a, count, block)) return false;
  }
  return true;
}

}  // namespace

const char* const kPic18IspLegend[] = {"3----RB6(CLK)",    "9----RB7(DATA)", "4----VDD(3.3~5V)",
                                       "8----MCLR(12.5V)", "2----VSS(GND)",  "end"};

// --- Selection ---------------------------------------------------------------

bool TakePic18Chip(Pic18State& s, std::span<const PicPackage> packages, bool hasIsp) {
  // s.row must be set before this call. An unknown pkg= is refused before the row is altered, and
  // isp= is read only when the caller says the unit has that key.
  const PicPackage* package = nullptr;
  if (hasIsp && s.Key("isp=") != 0) {
    package = &kPic18Isp;
  } else {
    const int32_t code = s.Key("pkg=");
    package = FindPicPackage(packages, code);
    if (package == nullptr) return Refuse(s, KeyRefusal("pkg=", code, "нет такого корпуса", "无此封装"));
  }
  Pic18Row& row = *s.row;
  // fla= counts bytes here: 32768 gives a last address of 0x7FFF.
  row.lastCodeAddress = s.Key("fla=") - 1;
  row.dly = s.Key("dly=");
  row.vppPin = package->vppPin;
  row.vccPin = package->vccPin;
  row.gndPin = package->gndPin;
  row.contactMask = package->contactMask;
  // The QFP adapter's contact pins moved with firmware 5 (20, 21 for 19, 20).
  if (package->code == kPic18Qfp44 && FirmwareMajor() >= '5') row.contactMask = kPic18Qfp44MaskNew;
  s.package = package;
  // Built after the mask may have been replaced, so the pins carry the mask that fits the
  // firmware.
  s.pins = ChipPins{row.contactMask, row.gndPin, row.vccPin};
  return true;
}

// Dereferences the package and the row, so TakePic18Chip must have succeeded first.
void SetUpPic18(const Pic18State& s) {
  if (s.package == &kPic18Isp) {
    ShowIspPicture(kPic18IspLegend);
  } else {
    ShowPicPackage(*s.package);
  }
  LoadFpgaBitstream(s.package->configuration);
  SetVppPin(0);
  SetGndPin(s.row->gndPin);
  SetVccLevel(s.readSupply);
  SetVppLevel(s.vppLevel);
}

ChipDescription Pic18Chip(const Pic18State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = s.row->lastCodeAddress;
  // A start of 0 marks a part without data EEPROM.
  chip.dataStart = s.row->dataBytes > 0 ? static_cast<int32_t>(s.dataStart) : 0;
  chip.dataSize = s.row->dataBytes;
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contactMask;
  // A HEX save writes the IDs the buffer keeps and the configuration bytes the
  // configuration write programs, where operation 4 and the next ID write take them.
  HexConfig = HexConfigLayout{.configAt = kPic18ConfigAddress,
                              .configWords = kPic18ConfigBytes,
                              .bytesEach = 1,
                              .keptAt = kPic18IdAddress,
                              .keptBytes = kPic18IdBytes};
  return chip;
}

// --- Frames ------------------------------------------------------------------

void Pic18SendFrame(const Pic18State& s, uint8_t command, uint16_t operand) {
  // All three ports are written while the strobe is high, so command and operand are complete
  // before it falls. An operand of 0x0E30 puts 0x30 on the low port and 0x0E on the high one.
  SetControlLine(kStrobeLine);
  WritePort(kCommandPort, command);
  WritePort(kLowPort, static_cast<uint8_t>(operand & 0xFF));
  WritePort(kHighPort, static_cast<uint8_t>(operand >> 8));
  ClearControlLine(kStrobeLine);
  Fillers(s);
  SetControlLine(kStrobeLine);
}

void Pic18ReadFrame(const Pic18State& s, uint8_t command) {
  SetControlLine(kStrobeLine);
  WritePort(kCommandPort, command);
  ClearControlLine(kStrobeLine);
  Fillers(s);
  // The latch goes out before the strobe rises again. The bytes of successive frames collect until
  // ReadReply64 fetches them together.
  PutCmd1(kPic18Latch);
  SetControlLine(kStrobeLine);
}

void Pic18Core(const Pic18State& s, uint16_t instruction) { Pic18SendFrame(s, kPic18Core, instruction); }

void Pic18Cores(const Pic18State& s, std::initializer_list<uint16_t> instructions) {
  for (uint16_t instruction : instructions) Pic18Core(s, instruction);
}

void Pic18SetTablePointer(const Pic18State& s, uint32_t address) {
  // The pointer is loaded through the chip's W register, a MOVLW and MOVWF pair for each byte:
  // 0x300005 takes 0x30, 0x00 and 0x05. A caller that reads next has to raise the mode line
  // itself.
  ClearControlLine(kModeLine);
  Pic18Cores(s, {static_cast<uint16_t>(kPic18Movlw + ((address >> 16) & 0xFF)), kPic18MovwfTblptrU,
                 static_cast<uint16_t>(kPic18Movlw + ((address >> 8) & 0xFF)), kPic18MovwfTblptrH,
                 static_cast<uint16_t>(kPic18Movlw + (address & 0xFF)), kPic18MovwfTblptrL});
}

void Pic18ProgramHold(const Pic18State& s) {
  const bool old = OldFirmware();
  // Newer firmware times the hold itself and must be told the length before the hold line falls.
  // The length travels in one byte, so dly has to fit in 0 to 255.
  if (!old) PutCmd2(kPic18TimedHold, static_cast<uint8_t>(s.row->dly & 0xFF));
  ClearControlLine(kHoldLine);
  SetControlLine(kStrobeLine);
  WritePort(kCommandPort, 0);
  WritePort(kLowPort, 0);
  WritePort(kHighPort, 0);
  ClearControlLine(kStrobeLine);
  if (old) {
    // Older firmware gets its programming time from these waits, which is why they stand between
    // the fall and the rise of the hold line.
    for (int32_t k = 0; k < s.row->dly; ++k) PutCmd1(s.protocol.holdWait);
  }
  SetControlLine(kHoldLine);
  Fillers(s);
  SetControlLine(kStrobeLine);
}

// --- Program-mode cycles -----------------------------------------------------

bool StartPic18Cycle(const Pic18State& s, int32_t levelMv) {
  // The order matters: lines are put in their idle state first, then the supply comes on, and VPP
  // follows only after the power check. On false the chip is already powered down, so callers can
  // simply return. The entry kinds differ in where they wait, and one also raises the panel line.
  const Pic18Row& row = *s.row;
  const Pic18EntryKind kind = s.protocol.entry;
  SetVccLevel(levelMv);
  LeavePinTestMode();
  // Clears a failure left by an earlier job before this one starts.
  ErrorFlag = 0;
  SetVccPin(0);
  PutCmd1(kLongWait);
  SetControlLine(kModeLine);
  ClearControlLine(kModeLine);
  Pic18Core(s, kPic18Nop);
  SetControlLine(kModeLine);
  SetControlLine(kStrobeLine);
  SetControlLine(kHoldLine);
  if (kind == Pic18EntryKind::kLine2Flush) SetControlLine(kPanelLine);
  SetVccPin(row.vccPin);
  if (kind == Pic18EntryKind::kWaits) PutCmd1(kLongWait);
  // No programming voltage on a chip whose supply is weak.
  if (!CheckPower()) {
    PowerDown();
    return false;
  }
  SetVppPin(row.vppPin);
  if (kind == Pic18EntryKind::kWaits) PutCmd1(kLongWait);
  if (kind == Pic18EntryKind::kEraseWait) PutCmd1(kPic18EraseWait);
  if (kind == Pic18EntryKind::kLine2Flush) FlushCommands();
  return true;
}

// --- Byte loops --------------------------------------------------------------

void Pic18ReadBytes(const Pic18State& s, uint32_t count, uint8_t* dest) {
  // Needs count of at most 64, the mode line high and the table pointer set. Each frame advances
  // the pointer, so the next call carries on where this one stopped.
  for (uint32_t k = 0; k < count; ++k) Pic18ReadFrame(s, kPic18TableReadInc);
  uint8_t reply[kReplyBytes];
  ReadReply64(reply);
  // The reply is always 64 bytes; for a count of 2 only the first two are copied and dest needs no
  // more room.
  std::copy(reply, reply + count, dest);
}

// Works in a cycle the caller has opened and positioned at `from`; the first byte other than 0xFF
// is reported with its address and ends the check.
bool Pic18BlankCheck(const Pic18State& s, uint32_t from, uint32_t size) {
  return EachBlock(s, from, size, [&](uint32_t a, uint32_t count, const uint8_t* block) {
    for (uint32_t i = 0; i < count; ++i) {
      if (block[i] == 0xFF) continue;
      ShowProgress(static_cast<int32_t>(a + i));
      FailAt(a + i, block[i]);
      return false;
    }
    return true;
  });
}

bool Pic18Verify(const Pic18State& s, uint32_t from, uint32_t size) {
  return EachBlock(s, from, size, [&](uint32_t a, uint32_t count, const uint8_t* block) {
    for (uint32_t i = 0; i < count; ++i) {
      // The buffer is indexed by chip address, so it must reach from + size.
      if (block[i] == s.buffer[a + i]) continue;
      ShowProgress(static_cast<int32_t>(a + i));
      FailAt(a + i, block[i]);
      return false;
    }
    return true;
  });
}

void Pic18ReadInto(const Pic18State& s, uint32_t size) {
  EachBlock(s, 0, size, [&](uint32_t a, uint32_t count, const uint8_t* block) {
    // Copies only the bytes asked for, so a short last block leaves the buffer past `size`
    // untouched.
    std::copy(block, block + count, s.buffer + a);
    return true;
  });
}

// Configuration memory is written one byte at a time: the even byte in the low half of the
// operand, the odd one in the high half, the other half 0xFF. Bytes 0x27 and 0x0F go out as 0xFF27
// and 0x0FFF, each with its own programming hold.
void Pic18WriteConfigBytes(const Pic18State& s, const uint8_t* bytes, uint32_t count, bool waitAfter) {
  for (uint32_t k = 0; k < count; k += 2) {
    Pic18SetTablePointer(s, kPic18ConfigAddress + k);
    Pic18SendFrame(s, kPic18TableWriteStart, static_cast<uint16_t>(0xFF00 | bytes[k]));
    Pic18ProgramHold(s);
    if (waitAfter) PutCmd1(kLongWait);
    // An odd count ends after its last even byte; the flush after the loop sends what is still
    // queued.
    if (k + 1 >= count) break;
    // Raising only the low pointer byte is enough, since k is even and cannot carry.
    Pic18Core(s, kPic18IncTblptrL);
    Pic18SendFrame(s, kPic18TableWriteStart, static_cast<uint16_t>(bytes[k + 1] << 8 | 0xFF));
    Pic18ProgramHold(s);
    if (waitAfter) PutCmd1(kLongWait);
    FlushCommands();
  }
  FlushCommands();
}

bool Pic18ConfigTook(const Pic18State& s, const uint8_t* config, const uint8_t* ids) {
  if (!StartPic18Cycle(s, s.readSupply)) return false;
  uint8_t read[kPic18ConfigBytes + kPic18IdBytes];
  Pic18SetTablePointer(s, kPic18ConfigAddress);
  SetControlLine(kModeLine);
  Pic18ReadBytes(s, kPic18ConfigBytes, read);
  // Null ids means the IDs were not written, so they are neither read nor compared. Otherwise they
  // land behind the configuration bytes in the same array.
  if (ids != nullptr) {
    Pic18SetTablePointer(s, kPic18IdAddress);
    SetControlLine(kModeLine);
    Pic18ReadBytes(s, kPic18IdBytes, read + kPic18ConfigBytes);
  }
  uint8_t id[2];
  Pic18SetTablePointer(s, kPic18DeviceId);
  SetControlLine(kModeLine);
  Pic18ReadBytes(s, 2, id);
  PowerDown();
  // Every bit the part implements reads back as written, either way (a part
  // reads the bits it has not got as 0); a chip whose device ID the table has
  // not got is held to every bit the grid names.
  const Pic18PartFacts* part = FindPic18PartFacts(id[0], id[1]);
  // Sized for both groups; n counts the entries really filled, and only those are handed to the
  // compare.
  std::array<PicWordCheck, kPic18ConfigBytes + kPic18IdBytes> checks{};
  size_t n = 0;
  for (uint32_t k = 0; k < kPic18ConfigBytes; ++k) {
    const uint32_t bits = part != nullptr ? part->implemented[k] : GridBits(s, int32_t(k));
    checks[n++] = {config[k], read[k], bits, kPic18ConfigAddress + k};
  }
  for (uint32_t k = 0; ids != nullptr && k < kPic18IdBytes; ++k) {
    // ID bytes are held to all eight bits, unlike configuration bytes.
    checks[n++] = {ids[k], read[kPic18ConfigBytes + k], 0xFF, kPic18IdAddress + k};
  }
  return PicWordsTook({checks.data(), n});
}

void Pic18TakeConfig(const Pic18State& s, const uint8_t* bytes) {
  std::string line;
  // Fills the grid and the log line together: bytes 0x00 and 0x27 are logged as "00,27,".
  for (uint32_t k = 0; k < kPic18ConfigRead; ++k) {
    s.arg[k] = bytes[k];
    char item[8];
    std::snprintf(item, sizeof item, "%02x,", bytes[k]);
    line += item;
  }
  LogLine(line);
}

void Pic18ConfigFromBuffer(Pic18State& s) {
  // The buffer keeps configuration bytes at their chip address, so it must extend past
  // kPic18ConfigAddress.
  for (uint32_t k = 0; k < kPic18ConfigRead; ++k) s.arg[k] = s.buffer[kPic18ConfigAddress + k];
}

// Needs room for two bytes in id, low address first, and leaves them alone when the cycle does not
// start.
bool Pic18ReadDeviceId(const Pic18State& s, uint8_t* id) {
  if (!StartPic18Cycle(s, s.readSupply)) return false;
  Pic18SetTablePointer(s, kPic18DeviceId);
  SetControlLine(kModeLine);
  Pic18ReadBytes(s, 2, id);
  PowerDown();
  return true;
}

// Data EEPROM has no table read, so the chip runs instructions for each byte: load the address,
// set RD, move EEDATA through W to TABLAT, then shift it out. Address 0x0123 puts 0x23 in EEADR
// and 0x01 in EEADRH. The caller must first have cleared EEPGD and CFGS, as Pic18CheckData does,
// or the read would not go to the data EEPROM.
void Pic18ReadDataBytes(const Pic18State& s, uint32_t count, uint8_t* dest, bool nopFrame) {
  uint8_t reply[kReplyBytes];
  for (uint32_t b = 0; b < count; b += kReplyBytes) {
    const uint32_t n = std::min(kReplyBytes, count - b);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t a = b + i;
      ClearControlLine(kModeLine);
      Pic18Cores(s, {static_cast<uint16_t>(kPic18Movlw + (a & 0xFF)), kPic18MovwfEeadr,
                     static_cast<uint16_t>(kPic18Movlw + ((a >> 8) & 0xFF)), kPic18MovwfEeadrh, kPic18SetRd,
                     kPic18MovfEedata, kPic18MovwfTablat});
      if (nopFrame) Pic18Core(s, kPic18Nop);
      SetControlLine(kModeLine);
      Pic18ReadFrame(s, kPic18ShiftOut);
    }
    // One reply is fetched per batch of up to 64 bytes, so 100 bytes take two.
    ReadReply64(reply);
    std::copy(reply, reply + n, dest + b);
  }
}

bool Pic18CheckData(const Pic18State& s, bool nopFrame) {
  if (!StartPic18Cycle(s, s.readSupply)) return false;
  ClearControlLine(kModeLine);
  // Both bits select the memory that RD reads; cleared, they point it at the data EEPROM for the
  // whole loop.
  Pic18Cores(s, {kPic18ClearEepgd, kPic18ClearCfgs});
  const uint32_t count = static_cast<uint32_t>(s.row->dataBytes);
  std::vector<uint8_t> read(count);
  Pic18ReadDataBytes(s, count, read.data(), nopFrame);
  const uint8_t* expected = s.buffer + s.dataStart;
  for (uint32_t i = 0; i < count; ++i) {
    if (read[i] == expected[i]) continue;
    // The address reported is the buffer's, dataStart included, not the offset within the EEPROM.
    FailAt(s.dataStart + i, read[i]);
    return false;
  }
  PowerDown();
  return true;
}
