// The page-mode unit of MX29X161X and MX29F1615: the two differ in how a bus
// sequence reaches the chip (WE on the SO44 part, CE with the sequence
// selected on port 2 on the DIP42 part) and in VPP; the rest runs the same.
#include "modules/memory/page_flash.h"

#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/memory/id_check.h"
#include "modules/memory/parallel_shared.h"
#include "shell/apply_chip.h"

namespace {

constexpr uint32_t kPage = 128;
constexpr uint8_t kAdapterDriveByte = 0x43;  // b onto D0..D7 (page-mode wirings)
constexpr uint8_t kCmdPageCommand = 0x4F;
constexpr uint8_t kPageProgram = 0x17;       // 0x4F 0x17 ph pl: the uploaded page as page p
constexpr int kProgramChecks = 8;
constexpr uint8_t kNoSequence = 7;           // port 2: sequence 0 selected

constexpr uint32_t kSector = 0x20000;
constexpr uint32_t kProtectByte = 4;  // word 2 of a sector in byte mode
constexpr uint32_t kStatusBlock = 64;
constexpr const char* kUnprotectFailed = "Ошибка защиты!*失败!";

// MX29F1615: a page takes 10 ms at worst.
constexpr int kDipPageWaits = 10;
constexpr int kPageWaitsBase = 5;   // MX29X161X: box 1 item k gives k + 5 short waits
constexpr int32_t kPageWaitItems = 6;

PageFlashState& Of(AdapterBusState& base) { return static_cast<PageFlashState&>(base); }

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

}  // namespace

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

void PageFlashEnd() {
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
    ErrorKind = kFailureAtAddress;
    return false;
  }
  PowerDown();
  return true;
}

bool PageFlashCheckId(PageFlashState& s) {
  return ExpectedId[0] == 0 || (s.variant->fetchId(s) && IdAccepted(LastReadId, 4));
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
  if (!PageFlashCheckId(s)) return;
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
  PageFlashEnd();
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  FlushCommands();
  // The last page read back is no proof for the others: the whole range is.
  PageFlashVerify(s);
}

void PageFlashBlankCheck(PageFlashState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !s.powerUp(s) || !AdapterBlankRange(s, range)) return;
  PageFlashEnd();
}

void PageFlashVerify(PageFlashState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !s.powerUp(s) || !AdapterCompareRange(s, range)) return;
  PageFlashEnd();
}

void PageFlashRead(PageFlashState& s) {
  if (!s.powerUp(s) || !AdapterReadChip(s)) return;
  PageFlashEnd();
  SetAddressRange(static_cast<int32_t>(s.lastAddress));
}

bool TakePageFlashRow(PageFlashState& s, const AdapterBusRow* row, const PageFlashVariant& variant) {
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

ChipDescription PageFlashChip(const PageFlashState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.lastAddress);
  chip.gndPin = s.bus->gndPin;
  chip.contactMask = s.bus->contactMask[static_cast<size_t>(s.mem)];
  return chip;
}
