// 16 Mbit page-mode flash of the MX29F1610/1611/1615 kind on its adapters:
// MX29X161X (the SO44 part in byte mode) and MX29F1615 (written with VPP, by
// CE, 16 bits wide on the DIP42 adapter). The adapter runs the command
// sequences (AA, 55, then A0, 80, 10, 90 as bus sequences 1..7); a page of 128
// bytes goes either byte by byte through the ports (older firmware) or as one
// uploaded block and the page command. Erase is a timed wait, then the chip
// must read erased; a write ends by reading its last page back.
#include <algorithm>
#include <cstdio>

#include "link/bitstream.h"
#include "catalogue/device_list.h"
#include "link/commands.h"
#include "link/contact_check.h"
#include "link/detect.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/parallel_shared.h"
#include "modules/memory/sector_flash.h"
#include "shell/apply_chip.h"
#include "shell/pictures.h"
#include "shell/ui_services.h"

namespace {

constexpr uint32_t kPage = 128;
constexpr uint8_t kAdapterDriveByte = 0x43;  // b onto D0..D7 (page-mode wirings)
constexpr uint8_t kCmdPageCommand = 0x4F;
constexpr uint8_t kPageProgram = 0x17;       // 0x4F 0x17 ph pl: the uploaded page as page p
constexpr int kProgramChecks = 8;

// Bus sequences of the page-mode adapters (their command table's entries).
constexpr uint8_t kBusUnlock1 = 1;       // AA
constexpr uint8_t kBusUnlock2 = 2;       // 55
constexpr uint8_t kBusPageProgram = 3;   // A0
constexpr uint8_t kBusEraseSetup = 4;    // 80
constexpr uint8_t kBusChipErase = 5;     // 10
constexpr uint8_t kBusAutoselect = 7;    // 90
constexpr uint8_t kNoSequence = 7;       // port 2: sequence 0 selected

constexpr uint32_t kSector = 0x20000;
constexpr uint32_t kProtectByte = 4;  // word 2 of a sector in byte mode
constexpr uint32_t kStatusBlock = 64;
constexpr const char* kUnprotectFailed = "Ошибка защиты!*失败!";

constexpr int kDipVppPin = 31;
constexpr int32_t kDipVppMv = 10000;  // MX29F1615's program and erase voltage
// MX29F1615: a page takes 10 ms at worst.
constexpr int kDipPageWaits = 10;
constexpr int kPageWaitsBase = 5;   // MX29X161X: box 1 item k gives k + 5 short waits
constexpr int32_t kPageWaitItems = 6;
constexpr int32_t kEraseWaitItems = 4;  // MX29F1615: 32 s to 256 s
constexpr int kEraseWaitsPerItem = 3200;

struct PageFlashVariant {
  bool dip;  // MX29F1615: VPP, writes by CE, its own bus-sequence routine
};

struct PageFlashState : AdapterBusState {
  const PageFlashVariant* variant = nullptr;
  int32_t dly = 0, vcc = 0;
};

constexpr std::array<uint64_t, 8> kSop44Masks = {0, 0, 0, 0, Pins(4, 37), Pins(1, 42) | Pins(47, 48)};
constexpr std::array<uint64_t, 8> kDip42Masks = {0, 0, 0, 0, 0, Pins(1, 41) | Pin(48)};

constexpr AdapterBusRow kMX29X161XRows[] = {
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}},
    {"mx1611sop44.bit", 0, 8, 21, 0, 100, 0, 0, 0, Offered(1, 5), kSop44Masks},
    {"mx1611sop44.bit", 0, 8, 21, 0, 100, 0, 0, 0, Offered(1, 5), kDip42Masks},
};
constexpr AdapterBusRow kMX29F1615Rows[] = {
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}},
    {"mx1611sop44.bit", 0, 8, 21, 0, 30, kDipVppPin, 0, 0, Offered(1, 5), kSop44Masks},
    {"mx1615dip42.bit", 0, 16, 21, 0, 100, kDipVppPin, 0, 0, Offered(1, 5), kDip42Masks},
};
constexpr size_t kMX29X161XRowCount = std::size(kMX29X161XRows);
constexpr size_t kMX29F1615RowCount = std::size(kMX29F1615Rows);

AdapterBusRow MX29X161X_Table[kMX29X161XRowCount];
AdapterBusRow MX29F1615_Table[kMX29F1615RowCount];
PageFlashState MX29X161X_State;
PageFlashState MX29F1615_State;

constexpr PageFlashVariant kSop44Variant{.dip = false};
constexpr PageFlashVariant kDipVariant{.dip = true};

// The parts are 5 V only; the supply has no safe default.
constexpr DeviceKey kPageVccKey{"vcc=", KeyKind::kVoltage, 0, 4500, 5500, true};

constexpr DeviceKey kMX29X161XKeys[] = {
    {"mem=", KeyKind::kVariant, 0, 0, 7, false},
    // Short waits (1 ms) of the chip erase, which takes 16 s and more.
    {"dly=", KeyKind::kDelay, 0, 1, 100000, true},
    kPageVccKey,
    kOneGridSetKey,
};
constexpr DeviceKey kMX29F1615Keys[] = {
    {"mem=", KeyKind::kVariant, 0, 0, 7, false},
    {"dly=", KeyKind::kVariant, 0, 0, 100000, false},  // read, not used
    kPageVccKey,
    kOneGridSetKey,
};

const char* const kMX29X161XList[] = {"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                      "25,26,29,30,31,", "$Radio1:05,Задержка страницы", "5 мс", "6 мс", "7 мс",
                                      "8 мс", "9 мс", "10 мс", "$Radio2:00,Разблокировка", "Запретить",
                                      "Разрешить", "$end"};
const char* const kMX29F1615List[] = {"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                      "20,25,26,28,29,30,31,", "$Radio1:00,Здрж.Очист.", "32 сек", "64 сек",
                                      "128 сек", "256 сек", "$end"};

PageFlashState& Of(AdapterBusState& base) { return static_cast<PageFlashState&>(base); }

// A bus sequence. MX29F1615's part has no WE: the adapter runs the selected
// sequence's cycle when CE (signal 2) goes low and high.
void BusMode(const PageFlashState& s, uint8_t code) {
  if (!s.variant->dip) {
    SelectBusMode(code);
    return;
  }
  if (FirmwareMajor() >= '5' && code == 0) return;
  WritePort(2, static_cast<uint8_t>(code * 16 + kNoSequence));
  FlushCommands();
  SignalLow(kSignalChipEnable);
  SignalHigh(kSignalChipEnable);
}

void BusModes(const PageFlashState& s, std::initializer_list<uint8_t> codes) {
  for (uint8_t code : codes) BusMode(s, code);
}

bool PowerUp(AdapterBusState& base) {
  PageFlashState& s = Of(base);
  if (s.variant->dip) SignalHigh(kSignalDirection);
  LeavePinTestMode();
  SetVccPin(0);
  PutCmd1(kCmdLongWait);
  SetVccPin(s.bus->vccPin);
  PutCmd1(kCmdLongWait);
  if (!PowerStillGood()) return false;
  BusMode(s, 0);
  for (int n : {kSignalChipEnable, kSignalWrite, kSignalOutputEnable, kSignalPower}) SignalHigh(n);
  if (!s.variant->dip) SignalHigh(kSignalMode);
  AdapterSetAddress(0);
  if (!s.variant->dip) SignalHigh(kSignalDirection);
  SignalLow(kSignalOutputEnable);
  SetPortMode(0);
  FlushCommands();
  return true;
}

void EndOperation() {
  ShowProgress(-1);
  PowerDown();
}

bool Unprotect(PageFlashState& s) {
  if (!s.powerUp(s)) return false;
  SignalHigh(kSignalOutputEnable);
  SignalLow(kSignalChipEnable);
  SignalLow(kSignalDirection);
  SelectBusMode(0);
  const struct {
    uint32_t address;
    uint8_t data;
  } cycles[] = {{0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x60}, {0xAAAA, 0xAA}, {0x5554, 0x55}, {0, 0x40}};
  // Each cycle, the last (0x40, which starts the unprotect) included, is a write strobe.
  for (const auto& c : cycles) {
    AdapterSetAddress(c.address);
    PutCmd2(kAdapterDriveByte, c.data);
    SignalLow(kSignalWrite);
    SignalHigh(kSignalWrite);
  }
  PutCmd1(kCmdShortWait);
  // Every sector's protect bit (autoselect word 2 of the sector) must now be clear.
  BusModes(s, {kBusUnlock1, kBusUnlock2, kBusAutoselect});
  SignalHigh(kSignalDirection);
  SignalLow(kSignalOutputEnable);
  for (uint32_t sector = 0; sector <= s.lastAddress; sector += kSector) {
    AdapterSetAddress(sector + kProtectByte);
    FlushCommands();
    if (!AdapterFetch(ReplyBuffer, kStatusBlock, sector)) return false;
    if ((ReplyBuffer[0] & 1) == 0) continue;
    PowerDown();
    FailWith(kUnprotectFailed);
    ErrorAddress = static_cast<int32_t>(sector);
    return false;
  }
  PowerDown();
  return true;
}

void MX29X161X_Unprotect(PageFlashState& s) { Unprotect(s); }

void MX29X161X_Erase(PageFlashState& s) {
  if (s.arg[129] == 1 && !Unprotect(s)) return;
  if (!s.powerUp(s)) return;
  SignalLow(kSignalDirection);
  SignalHigh(kSignalOutputEnable);
  SignalLow(kSignalChipEnable);
  BusModes(s, {kBusUnlock1, kBusUnlock2, kBusEraseSetup, kBusUnlock1, kBusUnlock2, kBusChipErase});
  for (int32_t i = 0; i < s.dly; ++i) {
    ShowProgress(static_cast<int32_t>(uint64_t{s.lastAddress} * static_cast<uint32_t>(i) /
                                      static_cast<uint32_t>(s.dly)));
    PutCmd1(kCmdShortWait);
    FlushCommands();
  }
  if (!AdapterFirstBlockErased()) return;
  EndOperation();
}

void MX29F1615_Erase(PageFlashState& s) {
  int32_t item = 0;
  if (!ItemChosen(s, 1, kEraseWaitItems, item)) return;
  if (!s.powerUp(s)) return;
  SignalLow(kSignalDirection);
  SignalHigh(kSignalOutputEnable);
  SignalHigh(kSignalChipEnable);
  SetVppPin(kDipVppPin);
  if (!PowerStillGood()) return;
  BusModes(s, {kBusUnlock1, kBusUnlock2, kBusEraseSetup, kBusUnlock1, kBusUnlock2, kBusChipErase});
  // VPP stays on until the erase has ended: taken away while the chip
  // erases, it leaves the cells undefined.
  SignalLow(kSignalChipEnable);
  SignalLow(kSignalOutputEnable);
  SignalHigh(kSignalDirection);
  const int waits = (item + 1) * kEraseWaitsPerItem;
  for (int k = 0; k < waits; ++k) {
    if (k % 100 == 0) ShowProgress(static_cast<int32_t>(uint64_t{s.lastAddress} * uint32_t(k) / uint32_t(waits)));
    PutCmd1(kCmdLongWait);
    FlushCommands();
  }
  if (!AdapterFirstBlockErased()) return;
  EndOperation();
}

// The 128 bytes of the page at chip address a: the range's buffer bytes, 0xFF
// (no change) outside it.
void PageImage(const PageFlashState& s, const AddressRange& range, uint32_t a, uint8_t* page) {
  for (uint32_t i = 0; i < kPage; ++i) page[i] = range.Holds(a + i) ? RangeByte(s, range, a + i) : 0xFF;
}

// One page through the ports: each byte (word) strobed, the address advanced.
void LoadPageByPorts(const PageFlashState& s, uint32_t a, const uint8_t* page) {
  BusModes(s, {kBusUnlock1, kBusUnlock2, kBusPageProgram});
  WritePort(2, kNoSequence);
  AdapterSetAddress(s.BusAddress(a));
  if (!s.variant->dip) {
    for (uint32_t i = 0; i < kPage; ++i) {
      SignalHigh(kSignalWrite);
      WritePort(3, page[i]);
      SignalLow(kSignalWrite);
      WritePort(0, 0xFF);
    }
    SignalHigh(kSignalWrite);
    return;
  }
  for (uint32_t i = 0; i < kPage; i += 2) {
    SignalLow(kSignalChipEnable);
    WritePort(3, page[i]);
    WritePort(4, page[i + 1]);
    SignalHigh(kSignalChipEnable);
    WritePort(1, 0xFF);
  }
  PutCmd1(kCmdWait19);
}

void PageFlashWrite(PageFlashState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  int waits = kDipPageWaits;
  if (!s.variant->dip) {
    int32_t item = 0;
    if (!ItemChosen(s, 1, kPageWaitItems, item)) return;
    waits = kPageWaitsBase + item;
  }
  if (!s.powerUp(s)) return;
  SetVccPin(s.bus->vccPin);
  if (!PowerStillGood()) return;
  ErrorFlag = 0;
  SignalLow(kSignalDirection);
  SignalHigh(kSignalOutputEnable);
  if (s.variant->dip) {
    SignalHigh(kSignalChipEnable);
    SetVppPin(kDipVppPin);
    if (!PowerStillGood()) return;
  } else {
    SignalHigh(kSignalWrite);
    SignalLow(kSignalChipEnable);
  }
  const bool uploads = FirmwareMajor() >= (s.variant->dip ? '3' : '5');
  uint8_t page[kPage];
  for (uint32_t a = range.start - range.start % kPage; a <= range.end; a += kPage) {
    ShowProgress(static_cast<int32_t>(a));
    FlushCommands();
    PageImage(s, range, a, page);
    if (uploads) {
      UploadBlock(page, kPage);
      BusModes(s, {kBusUnlock1, kBusUnlock2, kBusPageProgram});
      PutCmd4(kCmdPageCommand, kPageProgram, static_cast<uint8_t>(a >> 15), static_cast<uint8_t>(a >> 7));
    } else {
      LoadPageByPorts(s, a, page);
    }
    for (int k = 0; k < waits; ++k) PutCmd1(kCmdShortWait);
    FlushCommands();
  }
  if (s.variant->dip) SignalLow(kSignalChipEnable);
  if (!AdapterProgramTook(s, range, range.end, kProgramChecks)) return;
  SignalLow(kSignalOutputEnable);
  SignalHigh(kSignalChipEnable);
  EndOperation();
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  FlushCommands();
}

void PageFlashBlankCheck(PageFlashState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !s.powerUp(s) || !AdapterBlankRange(s, range)) return;
  EndOperation();
}

void PageFlashVerify(PageFlashState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !s.powerUp(s) || !AdapterCompareRange(s, range)) return;
  EndOperation();
}

void PageFlashRead(PageFlashState& s) {
  if (!s.powerUp(s) || !AdapterReadChip(s)) return;
  EndOperation();
  SetAddressRange(static_cast<int32_t>(s.lastAddress));
}

void MX29X161X_ReadId(PageFlashState& s) { AdapterReadId(s); }

// MX29F1615 answers its maker and device codes at words 0 and 1.
void MX29F1615_ReadId(PageFlashState& s) {
  if (!s.powerUp(s)) return;
  SignalLow(kSignalDirection);
  SignalHigh(kSignalOutputEnable);
  SignalHigh(kSignalChipEnable);
  BusModes(s, {kBusUnlock1, kBusUnlock2, kBusAutoselect});
  SignalHigh(kSignalDirection);
  SignalLow(kSignalOutputEnable);
  AdapterSetAddress(0);
  BusMode(s, 0);
  SignalLow(kSignalChipEnable);
  FlushCommands();
  if (!AdapterFetch(ReplyBuffer, kAdapterIdBlock, 0)) return;
  std::copy(ReplyBuffer, ReplyBuffer + 4, LastReadId);
  char text[32];
  std::snprintf(text, sizeof text, "MFG ID =  %02X,%02X", LastReadId[0], LastReadId[1]);
  LogLine(text);
  PowerDown();
}

template <size_t N>
bool ChoosePageFlash(PageFlashState& s, AdapterBusRow (&table)[N], const AdapterBusRow (&rows)[N],
                     const PageFlashVariant& variant) {
  const AdapterBusRow* row = SelectRow(s, table, rows, ServesAdapterRow);
  if (row == nullptr) return false;
  s.bus = row;
  s.variant = &variant;
  s.powerUp = PowerUp;
  s.mem = s.Key("mem=");
  s.dly = s.Key("dly=");
  s.vcc = s.Key("vcc=");
  s.lastAddress = AdapterLastAddress(*row, s.mem);
  // Every loop would end at once and report done.
  if (s.lastAddress == 0) return Refuse(s, KeyRefusal("mem=", s.mem, "нет такого размера", "无此容量"));
  return true;
}

bool MX29X161X_Choose(PageFlashState& s) {
  return ChoosePageFlash(s, MX29X161X_Table, kMX29X161XRows, kSop44Variant);
}
bool MX29F1615_Choose(PageFlashState& s) { return ChoosePageFlash(s, MX29F1615_Table, kMX29F1615Rows, kDipVariant); }

void MX29X161X_Init(PageFlashState& s) {
  ShowAdapterPicture();
  LoadFpgaBitstream(s.bus->bitstream);
  ShowAdapterPicture();
  SetVppLevel(0);
  SetVccLevel(s.vcc);
  SetGndPin(s.bus->gndPin);
}

void MX29F1615_Init(PageFlashState& s) {
  LoadFpgaBitstream(s.bus->bitstream);
  ShowPackagePicture("DIP42.bmp");
  SetGndPin(s.bus->gndPin);
  SetVppLevel(kDipVppMv);
  SetPullUps(1);
  SetVccLevel(s.vcc);
}

ChipDescription PageFlashChip(const PageFlashState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.lastAddress);
  chip.gndPin = s.bus->gndPin;
  chip.contactMask = s.bus->contactMask[static_cast<size_t>(s.mem)];
  return chip;
}

constexpr FamilyOp<PageFlashState> kMX29X161XOps[] = {
    {kOpUnprotect, MX29X161X_Unprotect}, {kOpErase, MX29X161X_Erase}, {kOpBlankCheck, PageFlashBlankCheck},
    {kOpWrite, PageFlashWrite},          {kOpVerify, PageFlashVerify}, {kOpRead, PageFlashRead},
    {kOpReadId, MX29X161X_ReadId},
};
// MX29F1615's unprotect did nothing: left out (not supported).
constexpr FamilyOp<PageFlashState> kMX29F1615Ops[] = {
    {kOpErase, MX29F1615_Erase}, {kOpBlankCheck, PageFlashBlankCheck}, {kOpWrite, PageFlashWrite},
    {kOpVerify, PageFlashVerify}, {kOpRead, PageFlashRead},             {kOpReadId, MX29F1615_ReadId},
};

constexpr Family<PageFlashState> kMX29X161X{
    .keys = kMX29X161XKeys,
    .choose = MX29X161X_Choose,
    .setUp = MX29X161X_Init,
    .chip = PageFlashChip,
    .lists = {.fixedList = kMX29X161XList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kMX29X161XOps};
constexpr Family<PageFlashState> kMX29F1615{
    .keys = kMX29F1615Keys,
    .choose = MX29F1615_Choose,
    .setUp = MX29F1615_Init,
    .chip = PageFlashChip,
    .lists = {.fixedList = kMX29F1615List, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kMX29F1615Ops};

}  // namespace

const FamilyFacts MX29X161X_Facts{1, kMX29X161XRowCount - 1, kMX29X161XKeys};
const FamilyFacts MX29F1615_Facts{1, kMX29F1615RowCount - 1, kMX29F1615Keys};

int32_t MX29X161X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(MX29X161X_State, kMX29X161X, op, buffer, arg, directives);
}
int32_t MX29F1615_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(MX29F1615_State, kMX29F1615, op, buffer, arg, directives);
}
