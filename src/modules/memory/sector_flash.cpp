#include "modules/memory/sector_flash.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/detect.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/memory/parallel_shared.h"
#include "shell/apply_chip.h"
#include "shell/pictures.h"

namespace {

constexpr const char* kRefusedProgrammer = "Не поддерживаемая версия программатора!";
constexpr const char* kCannotReadConfig = "Не могу прочитать конфиг!";
constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
// Protect or unprotect with no sector ticked in the grid would do nothing.
constexpr const char* kNoSectorTicked = "Не отмечен ни один сектор!*未选择任何扇区!";
constexpr const char* kNoSecondHighVoltage =
    "Этот программатор не подаёт второе высокое напряжение!*此编程器不能提供第二路高压!";
constexpr const char* kProtectFailed = "Ошибка защиты!*失败!";
constexpr const char* kRefusedIds[] = {"Tovarex ver1.01 ", "Tovarex ver1.02 "};

constexpr int32_t kHighVoltageMv = 12000;
constexpr int32_t kNoHighVoltageMv = 5000;
// Read levels of option box 1 on a 5 V chip: the ends of its supply range.
constexpr int32_t kFiveVoltMv = 5000;
constexpr int32_t kReadLowMv = 4500;
constexpr int32_t kReadHighMv = 5500;

constexpr int kRangeStartWord = 64;
constexpr int kProtectRegWord = 67;  // Options [67..70]: "Protect reg0".."Protect reg3"
constexpr int kTemporaryUnprotectBox = 129;  // Options [129]: option box 2

// msk= bits.
constexpr int32_t kMaskTemporaryUnprotect = 1;
constexpr int32_t kMaskProtectRegister = 8;

// Bus sequences of the adapter (entries of the flash command table).
constexpr uint8_t kBusUnlock1 = 1, kBusUnlock2 = 2, kBusSetup = 4, kBusChipErase = 5, kBusAutoselect = 7;

constexpr int kErasePassWaits = 20;  // 0x1B each pass
constexpr int kProgramChecks = 8;    // reads of the last word after a write
constexpr uint32_t kProgressStep = 512;
constexpr uint32_t kLongestProgram = 8;  // a program command and the gap's two extra bytes, padded
// The word address bits a protect or unprotect cycle sets: A1, and A6 to unprotect.
constexpr uint32_t kProtectCycle = 0x02;
constexpr uint32_t kUnprotectCycle = 0x42;
// The protection register in autoselect: words 0x80 (lock) and 0x85..0x88 (user).
constexpr uint32_t kUserRegisterWord = 0x85;
constexpr int kUserRegisterWords = 4;

constexpr const char* kLayouts[kSectorLayouts] = {
    "0,0,0,",
    "0x4000,1,0x2000,2,0x8000,1,0x10000,1,0,",
    "0x10000,1,0x8000,1,0x2000,2,0x4000,1,0,",
    "0x4000,1,0x2000,2,0x8000,1,0x10000,3,0,",
    "0x10000,3,0x8000,1,0x2000,2,0x4000,1,0,",
    "0x4000,1,0x2000,2,0x8000,1,0x10000,7,0,",
    "0x10000,7,0x8000,1,0x2000,2,0x4000,1,0,",
    "0x4000,1,0x2000,2,0x8000,1,0x10000,15,0,",
    "0x10000,15,0x8000,1,0x2000,2,0x4000,1,0,",
    "0x4000,1,0x2000,2,0x8000,1,0x10000,31,0,",
    "0x10000,31,0x8000,1,0x2000,2,0x4000,1,0,",
    "0x4000,1,0x2000,2,0x8000,1,0x10000,63,0,",
    "0x10000,63,0x8000,1,0x2000,2,0x4000,1,0,",
    "0x4000,1,0x2000,2,0x8000,1,0x10000,127,0,",
    "0x10000,127,0x8000,1,0x2000,2,0x4000,1,0,",
    "0x20000,8,0,",
};

// A number of a layout text: hexadecimal after "0x", else decimal; `p` moves
// past it and the comma that follows.
int64_t LayoutNumber(const char*& p) {
  char* end = nullptr;
  const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  const int64_t v = std::strtoll(hex ? p + 2 : p, &end, hex ? 16 : 10);
  p = end;
  if (*p == ',') ++p;
  return v;
}

void ReadVcc(const SectorFlashState& s) {
  if (s.vcc != kFiveVoltMv) return;
  SetVccLevel(s.arg[128] == 1 ? kReadHighMv : kReadLowMv);
}

// VPP on the row's VPP pin for the while (temporary unprotect) when the line
// allows it and the operator chose it.
void TemporaryUnprotect(const SectorFlashState& s) {
  if ((s.msk & kMaskTemporaryUnprotect) != 0 && s.arg[kTemporaryUnprotectBox] != 0 && s.bus->vppPin != 0)
    SetVppPin(s.bus->vppPin);
}

// Drives commands: data lines from the module, outputs off, chip enabled.
void StartCommands() {
  SignalLow(kSignalDirection);
  SignalHigh(kSignalOutputEnable);
  SignalLow(kSignalChipEnable);
}

void EndOperation() {
  ShowProgress(-1);
  PowerDown();
}

// Loads the protect flags from the grid words; true when one is set.
bool LoadProtectFlags(SectorFlashState& s) {
  bool any = false;
  for (int k = 0; k < s.sectorCount; ++k) {
    s.protectFlags[k] = ((s.arg[k / 16] >> (k % 16)) & 1) != 0;
    any = any || s.protectFlags[k];
  }
  return any;
}

// The protect bit of every sector, read in autoselect; power off at the end.
bool ReadProtectBits(SectorFlashState& s, bool* bits) {
  if (!s.powerUp(s)) return false;
  StartCommands();
  for (uint8_t code : {kBusUnlock1, kBusUnlock2, kBusAutoselect}) SelectBusMode(code);
  SignalHigh(kSignalDirection);
  SignalLow(kSignalOutputEnable);
  for (int k = 0; k < s.sectorCount; ++k) {
    AdapterSetAddress(s.BusAddress(s.sectorStart[k]) | kProtectCycle);
    SelectBusMode(0);
    SignalLow(kSignalOutputEnable);
    SignalLow(kSignalChipEnable);
    FlushCommands();
    PutCmd1(kAdapterSampleData);
    ReadReply64(ReplyBuffer);
    bits[k] = (ReplyBuffer[0] & 1) != 0;
  }
  PowerDown();
  return true;
}

// Both protect pins go to the high voltage: only a programmer that routes a
// second one can, and nothing is sent to one that cannot.
bool RoutesProtectPins() {
  if (KeepsSecondVppPin()) return true;
  FailWith(kNoSecondHighVoltage);
  return false;
}

// Powers the chip and, once its supply is checked, both protect pins; the
// signals of a high-voltage cycle.
bool StartHighVoltageCycles(SectorFlashState& s) {
  if (!s.powerUp(s)) return false;
  SignalHigh(kSignalWrite);
  SignalHigh(kSignalOutputEnable);
  SignalLow(kSignalChipEnable);
  SignalLow(kSignalDirection);
  SetVppPin(s.bus->protectPin1);
  SetVppPin(s.bus->protectPin2 | 0x80);
  return true;
}

// One high-voltage cycle at a word address: the write strobe held for `waits`.
void ProtectPulse(uint32_t busAddress, uint8_t wait, int waits) {
  AdapterSetAddress(busAddress);
  PutCmd3(kAdapterDriveWord, 0xFF, 0xFF);
  SignalLow(kSignalWrite);
  for (int k = 0; k < waits; ++k) PutCmd1(wait);
  SignalHigh(kSignalWrite);
  PutCmd1(kCmdShortWait);
  FlushCommands();
}

// Whether every sector's protect bit is what `want` says (nullptr: none set).
bool ProtectionIs(SectorFlashState& s, const bool* want) {
  bool bits[kMaxSectors];
  if (!ReadProtectBits(s, bits)) return false;
  for (int k = 0; k < s.sectorCount; ++k) {
    if (bits[k] != (want != nullptr && want[k])) {
      FailWith(kProtectFailed);
      ErrorAddress = static_cast<int32_t>(s.sectorStart[k]);
      ErrorKind = kFailureAtAddress;
      return false;
    }
  }
  return true;
}

bool Unprotect(SectorFlashState& s) {
  if (!RoutesProtectPins() || !StartHighVoltageCycles(s)) return false;
  for (int k = 0; k < s.sectorCount; ++k) {
    const uint32_t b = (s.sectorStart[k] >> (s.Wide() ? 9 : 8)) << 8;
    ShowProgress(static_cast<int32_t>(b));
    // The makers ask for a pulse of 10 ms at least.
    ProtectPulse(b + kUnprotectCycle, kCmdLongWait, 2);
  }
  SignalHigh(kSignalChipEnable);
  FlushCommands();
  EndOperation();
  return ProtectionIs(s, nullptr);
}

// The status of an erase: the chip's first byte reads 0xFF once it is done
// (data polling shows DQ7 low while it erases). A sector that stayed protected
// keeps its data while the chip says done, so the whole chip is read back.
bool EraseDone(SectorFlashState& s) {
  AdapterSetAddress(0);
  SignalHigh(kSignalDirection);
  SignalLow(kSignalOutputEnable);
  FlushCommands();
  if (!AdapterFetch(ReplyBuffer, kAdapterIdBlock, 0)) return false;
  const int bytes = s.Wide() ? 2 : 1;
  if (std::all_of(ReplyBuffer, ReplyBuffer + bytes, [](uint8_t b) { return b == 0xFF; })) {
    if (AdapterBlankCheck(s)) return true;
    LogLine(kEraseFailed);  // the first byte left has been reported, power is off
    return false;
  }
  PowerDown();
  FailWith(kEraseFailed);
  return false;
}

// The programmer answers the status sample (byte 2 bit 1 of its information block).
bool PollsStatus() { return (ProgrammerInfo[2] & 2) != 0; }

// The buffer byte for chip address a, 0xFF (no change) outside the range.
uint8_t ProgramByte(const SectorFlashState& s, const AddressRange& range, uint32_t a) {
  return range.Holds(a) ? RangeByte(s, range, a) : 0xFF;
}

bool PowerUp(AdapterBusState& base) {
  auto& s = static_cast<SectorFlashState&>(base);
  LeavePinTestMode();
  SetVccPin(0);
  SetVccLevel(s.vcc);
  PutCmd1(kCmdLongWait);
  SetVccPin(s.bus->vccPin);
  if (s.bus->vcc2Pin != 0) {
    if (FirmwareMajor() >= '5')
      SetVccPin(s.bus->vcc2Pin);
    else if (Model() != 2049)
      SetVccPin(s.bus->vcc2Pin | 0x80);
  }
  PutCmd1(kCmdLongWait);
  if (!PowerStillGood()) return false;
  PutCmd1(kCmdLongWait);
  PutCmd1(kCmdLongWait);
  SelectBusMode(0);
  for (int n : {kSignalChipEnable, kSignalWrite, kSignalOutputEnable, kSignalPower}) SignalHigh(n);
  AdapterSetAddress(0);
  SignalHigh(kSignalDirection);
  SignalLow(kSignalOutputEnable);
  SetPortMode(0);
  FlushCommands();
  return true;
}

}  // namespace

const char* SectorLayout(int32_t cfg) { return cfg >= 0 && cfg < kSectorLayouts ? kLayouts[cfg] : kLayouts[0]; }

void BuildSectorMap(SectorFlashState& s, int32_t cfg) {
  const char* p = SectorLayout(cfg);
  uint64_t at = 0;
  s.sectorCount = 0;
  for (int pair = 0; pair < kMaxSectors; ++pair) {
    const int64_t size = LayoutNumber(p);
    if (size <= 0) break;
    const int64_t count = LayoutNumber(p);
    for (int64_t k = 0; k < count && s.sectorCount < kMaxSectors; ++k) {
      s.sectorStart[s.sectorCount++] = static_cast<uint32_t>(at);
      at += static_cast<uint64_t>(size);
    }
  }
}

bool RefusedProgrammer(SectorFlashState& s) {
  for (const char* id : kRefusedIds) {
    if (std::memcmp(ProgrammerId, id, 16) == 0) {
      Refuse(s, kRefusedProgrammer);
      return true;
    }
  }
  return false;
}

bool ServesAdapterRow(const AdapterBusRow& row) { return row.bitstream != nullptr; }

bool TakeSectorFlashRow(SectorFlashState& s, const AdapterBusRow* row, const SectorFlashVariant& variant) {
  s.bus = row;
  s.variant = &variant;
  s.powerUp = PowerUp;
  s.mem = s.Key("mem=");
  s.cfg = s.Key("cfg=");
  s.dly = s.Key("dly=");
  s.cm3 = s.Key("cm3=");
  s.ptw = s.Key("ptw=");
  s.msk = s.Key("msk=");
  s.ext = variant.dataArea ? s.Key("ext=") : 0;
  s.vcc = s.Key("vcc=");
  s.lastAddress = AdapterLastAddress(*row, s.mem);
  // Every loop would end at once and report done.
  if (s.lastAddress == 0) return Refuse(s, KeyRefusal("mem=", s.mem, "нет такого размера", "无此容量"));
  BuildSectorMap(s, s.cfg);
  return true;
}

void SectorFlashInit(SectorFlashState& s) {
  LoadFpgaBitstream(s.bus->bitstream);
  ShowAdapterPicture();
  if (s.cm3 == 3)
    SignalHigh(kSignalMode);
  else
    SignalLow(kSignalMode);
  SetVppLevel(s.bus->vppPin != 0 ? kHighVoltageMv : kNoHighVoltageMv);
  SetVccLevel(s.vcc);
  SetGndPin(s.bus->gndPin);
}

ChipDescription SectorFlashChip(const SectorFlashState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.lastAddress);
  if (s.ext != 0) {
    chip.dataStart = static_cast<int32_t>(s.lastAddress) + 1;
    chip.dataSize = s.ext;
  }
  chip.gndPin = s.bus->gndPin;
  chip.contactMask = s.bus->contactMask[s.mem];
  return chip;
}

void SectorFlashDescribe(SectorFlashState& s, const char* const* fixedList, int32_t* info, const char** directives) {
  static char rowTexts[kConfigRows][64];
  static const char* const kProtectRegs[] = {"Protect reg0", "0ffff", "Protect reg1", "0ffff",
                                             "Protect reg2", "0ffff", "Protect reg3", "0ffff"};
  if (!s.selected) {
    Describe(s, ChipDescription{}, DirectiveParts{.fixedList = fixedList}, info, directives);
    return;
  }
  const ChipDescription chip = SectorFlashChip(s);
  Describe(s, chip, DirectiveParts{}, info, directives);
  DirectiveBuilder list(directives);
  list.CopyFixed(fixedList, 100);
  list.AddValueList(chip.lastCodeAddress);
  if ((s.msk & kMaskProtectRegister) != 0)
    for (const char* e : kProtectRegs) list.Add(e);
  if (s.cfg != 0) {
    list.Add("$Grid1:Sector protect");
    BuildSectorMap(s, s.cfg);
    for (int k = 0; k < std::min<int>(s.sectorCount, kConfigRows); ++k) {
      std::snprintf(rowTexts[k], sizeof rowTexts[k], "n=SA%d Protect,l=1,v=0,a=%d,b=%d", k, k / 16, k % 16);
      list.Add(rowTexts[k]);
    }
  }
  list.End();
}

void SectorFlashUnprotect(SectorFlashState& s) {
  if (s.sectorCount == 0) {
    FailNotSupported();
    return;
  }
  if (!LoadProtectFlags(s)) {
    FailWith(kNoSectorTicked);
    return;
  }
  Unprotect(s);
}

// The identification first: not even the unprotect's high voltage reaches
// another chip. A programmer that cannot route it is refused before either.
void SectorFlashErase(SectorFlashState& s) {
  const bool unprotects = LoadProtectFlags(s);
  if (unprotects && !RoutesProtectPins()) return;
  if (!AdapterCheckId(s)) return;
  if (unprotects && !Unprotect(s)) return;
  if (!s.powerUp(s)) return;
  TemporaryUnprotect(s);
  if (!PowerStillGood()) return;
  StartCommands();
  for (uint8_t code : {kBusUnlock1, kBusUnlock2, kBusSetup, kBusUnlock1, kBusUnlock2}) SelectBusMode(code);
  AdapterSetAddress(0);
  SelectBusMode(kBusChipErase);
  ShowProgress(0);
  for (int32_t pass = 0; pass <= s.dly; ++pass) {
    ShowProgress(static_cast<int32_t>(uint64_t{s.lastAddress} * static_cast<uint32_t>(pass) /
                                      static_cast<uint32_t>(s.dly)));
    for (int k = 0; k < kErasePassWaits; ++k) PutCmd1(kCmdLongWait);
    FlushCommands();
    if (pass < s.variant->firstPollPass || !PollsStatus()) continue;
    SignalHigh(kSignalDirection);
    SignalLow(kSignalOutputEnable);
    PutCmd1(kAdapterSampleStatus);
    ReadReply64(ReplyBuffer);
    if ((ReplyBuffer[0] & 0x80) != 0) break;
  }
  // A fixed wait alone proves nothing: the chip must say it is done.
  if (!EraseDone(s)) return;
  SignalHigh(kSignalChipEnable);
  FlushCommands();
  EndOperation();
}

void SectorFlashBlankCheck(SectorFlashState& s) {
  if (!AdapterCheckId(s) || !s.powerUp(s)) return;
  ReadVcc(s);
  if (!AdapterBlankCheck(s)) return;
  EndOperation();
}

namespace {

// Powered at the reading level, the range against the buffer; power off at the
// end. False after reporting the first byte that differs.
bool RangeReadsBack(SectorFlashState& s, const AddressRange& range) {
  if (!s.powerUp(s)) return false;
  ReadVcc(s);
  if (!AdapterCompareRange(s, range)) return false;
  EndOperation();
  return true;
}

}  // namespace

void SectorFlashWrite(SectorFlashState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  if (s.Wide() && !CheckStartAlignment(&s.arg[kRangeStartWord], 2)) return;
  if (!AdapterCheckId(s) || !s.powerUp(s)) return;
  if (s.variant->switchVccAtWrite) SetVccPin(s.bus->vccPin);
  TemporaryUnprotect(s);
  if (!PowerStillGood()) return;
  ErrorFlag = 0;
  StartCommands();
  AdapterSetAddress(s.BusAddress(range.start));
  const uint32_t unit = s.Wide() ? 2 : 1;
  uint32_t a = range.start;
  for (; a <= range.end; a += unit) {
    if (a % kProgressStep == 0) {
      ShowProgress(static_cast<int32_t>(a));
      FlushCommands();
    } else if (CommandLength + kLongestProgram + static_cast<uint32_t>(s.ptw) > kCommandBufferSize / 2) {
      FlushCommands();  // a long settling gap would fill the queue first
    }
    if (s.Wide())
      PutCmd3(kAdapterProgramWord, ProgramByte(s, range, a), ProgramByte(s, range, a + 1));
    else
      PutCmd2(kAdapterProgramByte, ProgramByte(s, range, a));
    PadZeroBytes(s.ptw);
  }
  if (!AdapterProgramTook(s, range, range.end, kProgramChecks)) return;
  EndOperation();
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  FlushCommands();
  // The last bytes read back are no proof for the others: the whole range is.
  RangeReadsBack(s, range);
}

void SectorFlashVerify(SectorFlashState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  if (AdapterCheckId(s)) RangeReadsBack(s, range);
}

void SectorFlashWriteConfig(SectorFlashState& s) {
  // The user words of the protection register; the lock word is left alone, as
  // locking first would refuse them and locking is for good.
  if ((s.msk & kMaskProtectRegister) == 0 || !s.Wide()) {
    FailNotSupported();
    return;
  }
  if (!AdapterCheckId(s) || !s.powerUp(s)) return;
  StartCommands();
  uint16_t words[kUserRegisterWords];
  for (int i = 0; i < kUserRegisterWords; ++i) {
    words[i] = static_cast<uint16_t>(s.arg[kProtectRegWord + i]);
    AdapterCommandWrite(*s.bus, kUserRegisterWord + static_cast<uint32_t>(i), words[i]);
    PutCmd1(kCmdShortWait);
  }
  // Read back in autoselect.
  for (uint8_t code : {kBusUnlock1, kBusUnlock2, kBusAutoselect}) SelectBusMode(code);
  SignalHigh(kSignalDirection);
  SignalLow(kSignalOutputEnable);
  AdapterSetAddress(kUserRegisterWord);
  FlushCommands();
  if (!AdapterFetch(ReplyBuffer, kAdapterIdBlock, kUserRegisterWord * 2)) return;
  for (int i = 0; i < kUserRegisterWords; ++i) {
    const uint16_t got = static_cast<uint16_t>(ReplyBuffer[2 * i] | ReplyBuffer[2 * i + 1] << 8);
    if (got == words[i]) continue;
    FailAt((kUserRegisterWord + static_cast<uint32_t>(i)) * 2, ReplyBuffer[2 * i]);
    return;
  }
  SignalLow(kSignalOutputEnable);
  SignalHigh(kSignalChipEnable);
  FlushCommands();
  PowerDown();
}

void SectorFlashProtect(SectorFlashState& s) {
  if (s.sectorCount == 0) {
    FailNotSupported();
    return;
  }
  if (!LoadProtectFlags(s)) {
    FailWith(kNoSectorTicked);
    return;
  }
  // A chip that answers nothing reads every sector protected: the chip must be
  // the line's before its protect bits say anything.
  if (!RoutesProtectPins() || !AdapterCheckId(s) || !StartHighVoltageCycles(s)) return;
  for (int k = 0; k < s.sectorCount; ++k) {
    if (!s.protectFlags[k]) continue;
    const uint32_t a = s.BusAddress(s.sectorStart[k]);
    ShowProgress(static_cast<int32_t>(a));
    ProtectPulse(a | kProtectCycle, kCmdShortWait, 1);
  }
  SignalHigh(kSignalChipEnable);
  FlushCommands();
  EndOperation();
  // Each flagged sector must now read protected; the others as they were.
  bool bits[kMaxSectors];
  if (!ReadProtectBits(s, bits)) return;
  for (int k = 0; k < s.sectorCount; ++k) {
    if (!s.protectFlags[k] || bits[k]) continue;
    FailWith(kProtectFailed);
    ErrorAddress = static_cast<int32_t>(s.sectorStart[k]);
    ErrorKind = kFailureAtAddress;
    return;
  }
}

void SectorFlashRead(SectorFlashState& s) {
  if (!AdapterCheckId(s) || !s.powerUp(s)) return;
  ReadVcc(s);
  if (!AdapterReadChip(s)) return;
  EndOperation();
  SetAddressRange(static_cast<int32_t>(s.lastAddress));
}

void SectorFlashReadId(SectorFlashState& s) { AdapterReadId(s); }

void SectorFlashReadConfig(SectorFlashState& s) {
  if (s.sectorCount == 0) {
    FailWith(kCannotReadConfig);
    return;
  }
  bool bits[kMaxSectors];
  if (!ReadProtectBits(s, bits)) return;
  for (int g = 0; g < s.sectorCount; g += 16) {
    int32_t word = 0;
    for (int b = 0; b < 16 && g + b < s.sectorCount; ++b) word |= static_cast<int32_t>(bits[g + b]) << b;
    s.arg[g / 16] = word;
  }
}

const FamilyOp<SectorFlashState> kSectorFlashOps[10] = {
    {kOpUnprotect, SectorFlashUnprotect},     {kOpErase, SectorFlashErase},
    {kOpBlankCheck, SectorFlashBlankCheck},   {kOpWrite, SectorFlashWrite},
    {kOpVerify, SectorFlashVerify},           {kOpWriteConfig, SectorFlashWriteConfig},
    {kOpProtect, SectorFlashProtect},         {kOpRead, SectorFlashRead},
    {kOpReadId, SectorFlashReadId},           {kOpReadConfig, SectorFlashReadConfig},
};
