// 16 Mbit page-mode flash of the MX29F1610/1611 kind in byte mode on its
// adapters. The chip erase is a timed wait of dly= short waits, after an
// unprotect when box 2 asks for one, then the chip must read erased; box 1
// gives the time a page takes.
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/page_flash.h"
#include "shell/pictures.h"

namespace {

// Row 0 is an empty entry with no bitstream. Rows 1 and 2 load the same bitstream and differ only
// in their contact masks.
constexpr AdapterBusRow kMX29X161XRows[] = {
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}},
    {"mx1611sop44.bit", 0, 8, 21, 0, 100, 0, 0, 0, Offered(1, 5), kSop44Masks},
    {"mx1611sop44.bit", 0, 8, 21, 0, 100, 0, 0, 0, Offered(1, 5), kDip42Masks},
};
constexpr size_t kMX29X161XRowCount = std::size(kMX29X161XRows);

AdapterBusRow MX29X161X_Table[kMX29X161XRowCount];
PageFlashState MX29X161X_State;

bool MX29X161X_FetchId(PageFlashState& s) { return AdapterFetchId(s); }

// Both rows share this variant, the kDip42Masks one too, so dip stays false for either.
constexpr PageFlashVariant kSop44Variant{.dip = false, .fetchId = MX29X161X_FetchId};

constexpr DeviceKey kMX29X161XKeys[] = {
    {"mem=", KeyKind::kVariant, 0, 0, 7, false},
    // Short waits (1 ms) of the chip erase, which takes 16 s and more.
    {"dly=", KeyKind::kDelay, 0, 1, 100000, true},
    kPageVccKey,
    kOneGridSetKey,
};

const char* const kMX29X161XList[] = {"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                      "25,26,29,30,31,", "$Radio1:05,Задержка страницы", "5 мс", "6 мс", "7 мс",
                                      "8 мс", "9 мс", "10 мс", "$Radio2:00,Разблокировка", "Запретить",
                                      "Разрешить", "$end"};

// The result is dropped here because an operation returns nothing; the erase calls Unprotect
// itself, as it must stop when that fails.
void MX29X161X_Unprotect(PageFlashState& s) { Unprotect(s); }

void MX29X161X_Erase(PageFlashState& s) {
  if (!PageFlashCheckId(s)) return;
  // Box n is held in arg[127 + n], so 129 is box 2, and item 1 is its second entry, "Разрешить".
  // This runs before the power-up below, so the erase sequence starts from a fresh one.
  if (s.arg[129] == 1 && !Unprotect(s)) return;
  if (!s.powerUp(s)) return;
  SignalLow(kSignalDirection);
  SignalHigh(kSignalOutputEnable);
  SignalLow(kSignalChipEnable);
  BusModes(s, {kBusUnlock1, kBusUnlock2, kBusEraseSetup, kBusUnlock1, kBusUnlock2, kBusChipErase});
  // No status is polled: the erase gets dly= waits of 1 ms, so 16000 gives about 16 s.
  for (int32_t i = 0; i < s.dly; ++i) {
    // The product needs 64 bits: with a last address of 0x1FFFFF it passes 32 bits from i = 2049
    // on. At i = 8000 of 16000 the bar stands at 1048575, half way.
    ShowProgress(static_cast<int32_t>(uint64_t{s.lastAddress} * static_cast<uint32_t>(i) /
                                      static_cast<uint32_t>(s.dly)));
    PutCmd1(kCmdShortWait);
    // Flushed on each pass, so the waits go out in step with the progress shown instead of piling
    // up in the queue.
    FlushCommands();
  }
  if (!AdapterFirstBlockErased()) return;
  PageFlashEnd();
}

void MX29X161X_ReadId(PageFlashState& s) { AdapterReadId(s); }

bool MX29X161X_Choose(PageFlashState& s) {
  return ChoosePageFlash(s, MX29X161X_Table, kMX29X161XRows, kSop44Variant);
}

void MX29X161X_Init(PageFlashState& s) {
  ShowAdapterPicture();
  LoadFpgaBitstream(s.bus->bitstream);
  ShowAdapterPicture();
  // The erase above needs no raised VPP, unlike that of the MX29F1615, which sets 10 V here.
  SetVppLevel(0);
  SetVccLevel(s.vcc);
  SetGndPin(s.bus->gndPin);
}

constexpr FamilyOp<PageFlashState> kMX29X161XOps[] = {
    {kOpUnprotect, MX29X161X_Unprotect}, {kOpErase, MX29X161X_Erase}, {kOpBlankCheck, PageFlashBlankCheck},
    {kOpWrite, PageFlashWrite},          {kOpVerify, PageFlashVerify}, {kOpRead, PageFlashRead},
    {kOpReadId, MX29X161X_ReadId},
};

constexpr Family<PageFlashState> kMX29X161X{
    .keys = kMX29X161XKeys,
    .choose = MX29X161X_Choose,
    .setUp = MX29X161X_Init,
    .chip = PageFlashChip,
    .lists = {.fixedList = kMX29X161XList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kMX29X161XOps};

}  // namespace

// Three rows less the empty row 0 make 2 the highest choice.
const FamilyFacts MX29X161X_Facts{1, kMX29X161XRowCount - 1, kMX29X161XKeys};

int32_t MX29X161X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(MX29X161X_State, kMX29X161X, op, buffer, arg, directives);
}
