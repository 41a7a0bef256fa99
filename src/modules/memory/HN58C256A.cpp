// HN58C256A and kin: the page write with the chip's size and page from the
// device line (len=, sec=), one long wait after each page, software data
// protection off and on, verify, read and the blank check.
#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/page_eeprom.h"

namespace {

constexpr uint64_t k28Pin = SocketPins(7, 34);

// The 32-pin row drives no line above A13: its forced-high bits are those of 128 KiB.
constexpr PageEepromRow Hn32PinRow() {
  PageEepromRow row = EepromRow("32pin", 0x7FFF, 64, 36, 33, k28Pin);
  row.chip.forcedHigh = ~uint32_t{0x1FFFF};
  return row;
}

constexpr PageEepromRow kHN58C256ARows[] = {
    EepromRow("???", 0, 1, 0, 0, 0),
    EepromRow("???", 0, 1, 0, 0, 0),
    EepromRow("28pin", 0x7FFF, 64, 34, 33, k28Pin),
    Hn32PinRow(),
};
constexpr size_t kHN58C256ARowCount = sizeof kHN58C256ARows / sizeof kHN58C256ARows[0];

PageEepromRow HN58C256A_Table[kHN58C256ARowCount];
PageEepromState HN58C256A_State;

// len= the chip's size (the address lines reach A14), sec= its page: both
// required, a page a power of two no larger than the chip.
constexpr int32_t kMostBytes = 0x8000;
constexpr int32_t kLargestPage = 256;
constexpr DeviceKey kHN58C256AKeys[] = {
    kOneGridSetKey,
    kPageEepromVccKey,
    {"len=", KeyKind::kSize, 0, 1, kMostBytes, true},
    {"sec=", KeyKind::kPage, 0, 1, kLargestPage, true},
};

constexpr PageEepromStyle kHN58C256AStyle{.speedBox = false, .commandPause = 1, .clearPinsAfterRead = false};

const char* const kHN58C256AList[] = {"$Fonc:", "23 Зпс. ", "24 Сверка", "$DisTool:", "21,22,25,28,29,30,31,",
                                      "$end"};

constexpr bool PowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

bool HN58C256A_Choose(PageEepromState& s) {
  if (!ChoosePageEepromRow(s, HN58C256A_Table, kHN58C256ARows, kHN58C256AStyle)) return false;
  const int32_t size = s.Key("len=");
  const int32_t page = s.Key("sec=");
  // A size or page off a power of two would load bytes of two of the chip's pages at once.
  if (!PowerOfTwo(size)) return Refuse(s, KeyRefusal("len=", size, "не степень 2", "不是2的幂"));
  if (!PowerOfTwo(page)) return Refuse(s, KeyRefusal("sec=", page, "не степень 2", "不是2的幂"));
  if (page > size) return Refuse(s, KeyRefusal("sec=", page, "больше len=", "大于len="));
  s.lastAddress = static_cast<uint32_t>(size - 1);
  s.pageSize = static_cast<uint32_t>(page);
  return true;
}

void HN58C256A_Init(PageEepromState& s) { PageEepromInit(s, s.Key("vcc=")); }

// The chip's size is len='s.
ChipDescription HN58C256A_Chip(const PageEepromState& s) {
  ChipDescription chip = ByteWideChip(s);
  chip.lastCodeAddress = static_cast<int32_t>(s.lastAddress);
  return chip;
}

// No chip erase: the parts have none.
constexpr FamilyOp<PageEepromState> kHN58C256AOps[] = {
    {kOpUnprotect, PageEepromUnprotect}, {kOpBlankCheck, PageEepromBlankCheck}, {kOpWrite, PageEepromWrite},
    {kOpVerify, PageEepromVerify},       {kOpProtect, PageEepromProtect},       {kOpRead, PageEepromRead},
};
constexpr Family<PageEepromState> kHN58C256AFamily{
    .keys = kHN58C256AKeys,
    .choose = HN58C256A_Choose,
    .setUp = HN58C256A_Init,
    .chip = HN58C256A_Chip,
    .lists = {.fixedList = kHN58C256AList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kHN58C256AOps,
};

}  // namespace

const FamilyFacts HN58C256A_Facts{2, static_cast<int32_t>(kHN58C256ARowCount - 1), kHN58C256AKeys};

int32_t HN58C256A_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(HN58C256A_State, kHN58C256AFamily, op, buffer, arg, directives);
}
