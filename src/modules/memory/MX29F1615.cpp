// MX29F1615: programmed and erased with 10 V on VPP, every bus cycle strobed
// by CE as the part has no WE; 16 bits wide on the DIP42 adapter. The chip
// erase waits the time chosen in box 1 with VPP held on, then the chip must
// read erased. The part has no unprotect.
#include <algorithm>
#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/contact_check.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/page_flash.h"
#include "shell/pictures.h"

namespace {

constexpr int32_t kDipVppMv = 10000;     // the program and erase voltage
constexpr int32_t kEraseWaitItems = 4;  // 32 s to 256 s
constexpr int kEraseWaitsPerItem = 3200;

constexpr AdapterBusRow kMX29F1615Rows[] = {
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}},
    {"mx1611sop44.bit", 0, 8, 21, 0, 30, kDipVppPin, 0, 0, Offered(1, 5), kSop44Masks},
    {"mx1615dip42.bit", 0, 16, 21, 0, 100, kDipVppPin, 0, 0, Offered(1, 5), kDip42Masks},
};
constexpr size_t kMX29F1615RowCount = std::size(kMX29F1615Rows);

AdapterBusRow MX29F1615_Table[kMX29F1615RowCount];
PageFlashState MX29F1615_State;

bool MX29F1615_FetchId(PageFlashState& s);

constexpr PageFlashVariant kDipVariant{.dip = true, .fetchId = MX29F1615_FetchId};

constexpr DeviceKey kMX29F1615Keys[] = {
    {"mem=", KeyKind::kVariant, 0, 0, 7, false},
    {"dly=", KeyKind::kVariant, 0, 0, 100000, false},  // read, not used
    kPageVccKey,
    kOneGridSetKey,
};

const char* const kMX29F1615List[] = {"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                      "20,25,26,28,29,30,31,", "$Radio1:00,Здрж.Очист.", "32 сек", "64 сек",
                                      "128 сек", "256 сек", "$end"};

void MX29F1615_Erase(PageFlashState& s) {
  int32_t item = 0;
  if (!ItemChosen(s, 1, kEraseWaitItems, item) || !PageFlashCheckId(s)) return;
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
  PageFlashEnd();
}

// The part answers its maker and device codes at words 0 and 1.
bool MX29F1615_FetchId(PageFlashState& s) {
  if (!s.powerUp(s)) return false;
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
  if (!AdapterFetch(ReplyBuffer, kAdapterIdBlock, 0)) return false;
  std::copy(ReplyBuffer, ReplyBuffer + 4, LastReadId);
  PowerDown();
  return true;
}

void MX29F1615_ReadId(PageFlashState& s) {
  if (!MX29F1615_FetchId(s)) return;
  char text[32];
  std::snprintf(text, sizeof text, "MFG ID =  %02X,%02X", LastReadId[0], LastReadId[1]);
  LogLine(text);
}

bool MX29F1615_Choose(PageFlashState& s) { return ChoosePageFlash(s, MX29F1615_Table, kMX29F1615Rows, kDipVariant); }

void MX29F1615_Init(PageFlashState& s) {
  LoadFpgaBitstream(s.bus->bitstream);
  ShowPackagePicture("DIP42.bmp");
  SetGndPin(s.bus->gndPin);
  SetVppLevel(kDipVppMv);
  SetPullUps(1);
  SetVccLevel(s.vcc);
}

// The part's unprotect did nothing: left out (not supported).
constexpr FamilyOp<PageFlashState> kMX29F1615Ops[] = {
    {kOpErase, MX29F1615_Erase}, {kOpBlankCheck, PageFlashBlankCheck}, {kOpWrite, PageFlashWrite},
    {kOpVerify, PageFlashVerify}, {kOpRead, PageFlashRead},             {kOpReadId, MX29F1615_ReadId},
};

constexpr Family<PageFlashState> kMX29F1615{
    .keys = kMX29F1615Keys,
    .choose = MX29F1615_Choose,
    .setUp = MX29F1615_Init,
    .chip = PageFlashChip,
    .lists = {.fixedList = kMX29F1615List, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kMX29F1615Ops};

}  // namespace

const FamilyFacts MX29F1615_Facts{1, kMX29F1615RowCount - 1, kMX29F1615Keys};

int32_t MX29F1615_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(MX29F1615_State, kMX29F1615, op, buffer, arg, directives);
}
