// Page-written 8-bit flash of the 29C040 kind (128 KiB to 2 MiB by mem=) on
// the adapter-bus configurations of firmware 6: the 42-pin adapter and the
// 32-pin socket position. A chip erase timed by dly= (1 ms steps), pages of
// sec= bytes each a protected write, read back before the next.
#include <algorithm>
#include <array>
#include <vector>

#include "ground/contract.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/adapter_bus.h"
#include "modules/memory/parallel_shared.h"
#include "shell/apply_chip.h"
#include "shell/pictures.h"

namespace {

constexpr const char* kHardwareTooOld = kTextHardwareTooOld;
constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr uint8_t kFirstFirmware = '6';
constexpr int32_t kVppMv = 4400;
constexpr int kSignalCeFollowsWe = 0;  // line 0: CE follows the write strobe while set
constexpr int kPageChecks = 20;      // read-backs of a page, 1 ms apart
constexpr uint8_t kBusErase[] = {1, 2, 4, 1, 2, 5};  // AA 55 80 AA 55 10

// Last addresses by mem= 0..5 (mem= 0: no chip).
constexpr std::array<uint32_t, 6> kSizes = {0, 0x1FFFF, 0x3FFFF, 0x7FFFF, 0xFFFFF, 0x1FFFFF};

constexpr AdapterBusRow kW29C_V3Rows[] = {
    {nullptr, 0, 8, 0, 0, 0, 0, 0, 0, 0, {}},
    {"mx1615dip42.bit", 0, 8, 21, 0, 100, 0, 0, 0, 0,
     {0, 0, 0, 0, SocketPins(4, 37), SocketPins(1, 42) | SocketPins(47, 48)}},
    {"at29c040dip32", 0, 8, 36, 0, 20, 0, 0, 0, 0,
     {0, SocketPins(6, 33) | SocketPins(35, 36), SocketPins(6, 36), SocketPins(5, 36), 0,
      SocketPins(1, 41) | SocketPins(48, 48)}},
};
constexpr size_t kW29C_V3RowCount = std::size(kW29C_V3Rows);

struct W29C_V3State : AdapterBusState {
  int32_t dly = 1, sec = 1, vcc = 0;
};

AdapterBusRow W29C_V3_Table[kW29C_V3RowCount];
W29C_V3State W29C_V3_State;

constexpr DeviceKey kW29C_V3Keys[] = {
    {"mem=", KeyKind::kVariant, 0, 0, 5, true},
    {"dly=", KeyKind::kDelay, 0, 1, 60000, true},
    {"sec=", KeyKind::kPage, 0, 1, 1024, true},
    {"vcc=", KeyKind::kVoltage, 0, 2700, 5500, true},
    kOneGridSetKey,
};

void W29C_V3_SetLine(int n) { SignalHigh(n); }
void W29C_V3_ClearLine(int n) { SignalLow(n); }

void EndOperation() {
  ShowProgress(-1);
  PowerDown();
}

bool W29C_V3_PowerUp(AdapterBusState& base) {
  auto& s = static_cast<W29C_V3State&>(base);
  LeavePinTestMode();
  W29C_V3_SetLine(kSignalDirection);
  SetVccPin(0);
  PutCmd1(kCmdLongWait);
  SetVccPin(s.bus->vccPin);
  PutCmd1(kCmdLongWait);
  if (!PowerStillGood()) return false;
  SelectBusMode(0);
  W29C_V3_ClearLine(kSignalCeFollowsWe);
  for (int n : {kSignalChipEnable, kSignalWrite, kSignalOutputEnable, kSignalPower}) W29C_V3_SetLine(n);
  AdapterSetAddress(0);
  W29C_V3_ClearLine(kSignalOutputEnable);
  SetPortMode(0);
  FlushCommands();
  return true;
}

bool W29C_V3_Choose(W29C_V3State& s) {
  // The configurations exist only as pin maps of firmware 6 and later.
  if (FirmwareMajor() < kFirstFirmware) return Refuse(s, kHardwareTooOld);
  const AdapterBusRow* row = SelectRow(s, W29C_V3_Table, kW29C_V3Rows,
                                       +[](const AdapterBusRow& r) { return r.bitstream != nullptr; });
  if (row == nullptr) return false;
  s.bus = row;
  s.powerUp = W29C_V3_PowerUp;
  s.mem = s.Key("mem=");
  s.dly = s.Key("dly=");
  s.sec = s.Key("sec=");
  s.vcc = s.Key("vcc=");
  s.lastAddress = kSizes[static_cast<size_t>(s.mem)];
  // Every loop would end at once and report done.
  if (s.lastAddress == 0)
    return Refuse(s, KeyRefusal("mem=", s.mem, "нет такого размера", "无此容量"));
  return true;
}

void W29C_V3_Init(W29C_V3State& s) {
  LoadFpgaBitstream(s.bus->bitstream);
  ShowAdapterPicture();
  SetVccLevel(s.vcc);
  SetGndPin(s.bus->gndPin);
  SetVppLevel(kVppMv);
  SetPullUps(1);
}

ChipDescription W29C_V3_Chip(const W29C_V3State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.lastAddress);
  chip.gndPin = s.bus->gndPin;
  chip.contactMask = s.bus->contactMask[static_cast<size_t>(s.mem)];
  return chip;
}

// A chip erase shows DATA polling until it is over; then the first bytes read
// erased. Anything else fails the erase at the first such byte.
bool Erased() {
  if (!AdapterReadWhileWriting(0, kAdapterIdBlock - 1)) return false;
  const uint8_t* begin = ReplyBuffer;
  const uint8_t* end = begin + kAdapterIdBlock;
  const uint8_t* other = std::find_if(begin, end, [](uint8_t b) { return b != 0xFF; });
  if (other == end) return true;
  LogLine(kEraseFailed);
  ReportMismatch(static_cast<uint32_t>(other - begin), *other);
  return false;
}

void W29C_V3_Erase(W29C_V3State& s) {
  SetVccLevel(s.vcc);
  if (!s.powerUp(s)) return;
  W29C_V3_ClearLine(kSignalDirection);
  W29C_V3_SetLine(kSignalOutputEnable);
  W29C_V3_ClearLine(kSignalChipEnable);
  for (uint8_t code : kBusErase) SelectBusMode(code);
  FlushCommands();
  const uint64_t step = s.lastAddress / static_cast<uint32_t>(s.dly);
  for (int32_t i = 0; i < s.dly; ++i) {
    ShowProgress(static_cast<int32_t>(step * static_cast<uint32_t>(i)));
    PutCmd1(kCmdShortWait);
    FlushCommands();
  }
  if (!Erased()) return;
  EndOperation();
}

void W29C_V3_BlankCheck(W29C_V3State& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !s.powerUp(s)) return;
  if (!AdapterBlankRange(s, range)) return;
  EndOperation();
}

// While the page loads, CE follows the write strobe (line 0); to read the chip
// back it is enabled for good.
void ChipEnabled(bool forReading) {
  if (forReading) {
    W29C_V3_ClearLine(kSignalCeFollowsWe);
    W29C_V3_ClearLine(kSignalChipEnable);
  } else {
    W29C_V3_SetLine(kSignalChipEnable);
    W29C_V3_SetLine(kSignalCeFollowsWe);
  }
}

// Pages of sec= bytes from the page that holds the range's start. The chip
// rewrites a page whole, so a page only partly in the range keeps the chip's
// other bytes: they are read first. Each page reads back as written even on a
// chip whose pages are larger than sec=, where the next load erases it: the
// whole range is read back at the end.
void W29C_V3_Write(W29C_V3State& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !s.powerUp(s)) return;
  SetVccPin(s.bus->vccPin);
  if (!PowerStillGood()) return;
  ErrorFlag = 0;
  W29C_V3_ClearLine(kSignalDirection);
  W29C_V3_SetLine(kSignalOutputEnable);
  W29C_V3_SetLine(kSignalChipEnable);
  W29C_V3_SetLine(kSignalCeFollowsWe);
  const auto n = static_cast<uint32_t>(s.sec);
  std::vector<uint8_t> page(n);
  for (uint64_t p = range.start - range.start % n; p <= range.end; p += n) {
    const auto first = static_cast<uint32_t>(p);
    const uint32_t last = std::min(s.lastAddress, first + n - 1);
    const uint32_t count = last - first + 1;
    ShowProgress(static_cast<int32_t>(first));
    if (!range.Holds(first) || !range.Holds(last)) {
      ChipEnabled(true);
      if (!AdapterReadWhileWriting(first, last)) return;
      std::copy_n(ReplyBuffer + first % 64, count, page.begin());
      ChipEnabled(false);
    }
    for (uint32_t i = 0; i < count; ++i)
      if (range.Holds(first + i)) page[i] = RangeByte(s, range, first + i);
    AdapterLoadPage(first, page.data(), count);
    PutCmd1(kCmdLongWait);
    FlushCommands();
    ChipEnabled(true);
    if (!AdapterWrittenBytesRead(first, last, page.data(), kPageChecks)) return;
    ChipEnabled(false);
  }
  ChipEnabled(true);
  if (!AdapterCompareRange(s, range)) return;
  EndOperation();
}

void W29C_V3_Verify(W29C_V3State& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !s.powerUp(s)) return;
  if (!AdapterCompareRange(s, range)) return;
  EndOperation();
}

void W29C_V3_Read(W29C_V3State& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !s.powerUp(s)) return;
  if (!AdapterReadRange(s, range)) return;
  EndOperation();
  SetAddressRange(static_cast<int32_t>(s.lastAddress));
}

const char* const kW29C_V3List[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",           "23 Зпс. ",
                                    "24 Сверка", "$DisTool:", "20,25,26,28,29,30,31,", "$end"};

constexpr FamilyOp<W29C_V3State> kW29C_V3Ops[] = {
    {kOpErase, W29C_V3_Erase}, {kOpBlankCheck, W29C_V3_BlankCheck}, {kOpWrite, W29C_V3_Write},
    {kOpVerify, W29C_V3_Verify}, {kOpRead, W29C_V3_Read},
};

constexpr Family<W29C_V3State> kW29C_V3{
    .keys = kW29C_V3Keys,
    .choose = W29C_V3_Choose,
    .setUp = W29C_V3_Init,
    .chip = W29C_V3_Chip,
    .lists = {.fixedList = kW29C_V3List, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kW29C_V3Ops};

}  // namespace

const FamilyFacts W29C_V3_Facts{1, kW29C_V3RowCount - 1, kW29C_V3Keys};

int32_t W29C_V3_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(W29C_V3_State, kW29C_V3, op, buffer, arg, directives);
}
