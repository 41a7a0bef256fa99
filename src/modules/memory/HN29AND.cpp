// HN29AND: the AND flash HN29V25611, whose adapter is chosen by pkg= and
// whose cycles the adapter runs itself. After a program or erase the chip
// answers its status: a write and an erase end by reading it, then the array
// (the write its whole range, the erase its first block); an operation on a chip
// other than the line names stops before it starts, both identifications
// named, unless the operator goes on with it.
#include <algorithm>
#include <utility>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/id_check.h"
#include "modules/memory/parallel_shared.h"
#include "modules/memory/sector_flash.h"
#include "shell/apply_chip.h"
#include "shell/pictures.h"

namespace {

constexpr int kRangeStartWord = 64;  // Options [64], [65], [66]: the range

constexpr uint32_t kHn29LastAddress = 0x7FFFF;
constexpr int kHn29VccPin = 34;
constexpr int kHn29GndPin = 31;
constexpr int32_t kHn29VccMv = 3300;
constexpr int32_t kHn29VppMv = 5000;  // the row has no VPP pin
constexpr int32_t kHn29Erase = 2901;  // the one era= the adapters erase with
constexpr int kHn29ProgressStep = 16384;

constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr const char* kWriteFailed = "Ошибка записи!*出错！";
constexpr uint16_t kReadStatus = 0x70;
constexpr uint16_t kReadArray = 0x00;
constexpr uint8_t kStatusReady = 0x80;
constexpr uint8_t kStatusProgramError = 0x10;
constexpr int kStatusPolls = 8;        // status reads, a short wait apart, before a busy chip fails
constexpr uint32_t kStatusBytes = 64;  // one read unit; every word of it is the status

struct Hn29Package {
  int32_t pkg;
  const char* bitstream;
  uint32_t unlock1, unlock2;  // word addresses of the identification cycles; 0: none
};
constexpr Hn29Package kHn29Packages[] = {
    {4801, "intel48tsop16.bit", 0, 0},        {4802, "tsop29cmd2aa.bit", 0x555, 0x2AA},
    {4803, "tsop29cmd2aaa.bit", 0x5555, 0x2AAA}, {4401, "intel48tsop16.bit", 0, 0},
    {4402, "mx44sop02.bit", 0, 0},             {4408, "mbm44sop08.bit", 0, 0},
    {4096, "at27c4096dip40.bit", 0, 0},
};

struct Hn29State : AdapterBusState {
  const Hn29Package* package = nullptr;
  AdapterBusRow row{};
  int32_t we0 = 0, dly = 1, era = 0;
};

// The one chip row: the HN29V25611.
constexpr AdapterBusRow kHN29ANDRows[] = {
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}},
    {"", 0, 16, kHn29VccPin, 0, kHn29GndPin, 0, 0, 0, 0, {}},
};
constexpr size_t kHN29ANDRowCount = std::size(kHN29ANDRows);
AdapterBusRow HN29AND_Table[kHN29ANDRowCount];
Hn29State HN29AND_State;

constexpr DeviceKey kHN29ANDKeys[] = {
    {"pkg=", KeyKind::kVariant, 0, 0, 9999, true},
    // The adapter's word-program command byte.
    {"we0=", KeyKind::kVariant, 0, 1, 255, true},
    {"dly=", KeyKind::kDelay, 0, 1, 10000, true},
    {"era=", KeyKind::kVariant, 0, 0, 9999, false},
    kOneGridSetKey,
};

const char* const kHN29ANDList[] = {"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                    "25,26,29,30,31,", "$end"};

bool Hn29PowerUp(AdapterBusState& s) {
  SetVccPin(0);
  SetGndPin(kHn29GndPin);
  PutCmd1(kCmdLongWait);
  SetVccPin(s.bus->vccPin);
  PutCmd1(kCmdLongWait);
  if (!PowerStillGood()) return false;
  SelectBusMode(0);
  for (int n : {kSignalChipEnable, kSignalWrite, kSignalOutputEnable, kSignalPower}) SignalHigh(n);
  SignalLow(kSignalMode);
  AdapterSetAddress(0);
  SignalHigh(kSignalDirection);
  SignalLow(kSignalOutputEnable);
  SetPortMode(0);
  FlushCommands();
  return true;
}

void HN29AND_ReadIdOnce(Hn29State& s, bool& read) {
  read = false;
  if (!s.powerUp(s)) return;
  DriveBus();
  if (s.package->unlock1 != 0) {
    for (const auto& [address, data] : {std::pair{s.package->unlock1, 0xAA}, std::pair{s.package->unlock2, 0x55},
                                        std::pair{s.package->unlock1, 0x90}}) {
      AdapterSetAddress(address);
      AdapterCommandCycle(static_cast<uint16_t>(data));
    }
  }
  FlushCommands();
  AdapterSetAddress(0);
  SignalHigh(kSignalDirection);
  SignalLow(kSignalOutputEnable);
  FlushCommands();
  if (!AdapterFetch(ReplyBuffer, kAdapterIdBlock, 0)) return;
  PowerDown();
  std::copy(ReplyBuffer, ReplyBuffer + 4, LastReadId);
  read = true;
}

void HN29AND_ReadId(Hn29State& s) {
  bool read = false;
  HN29AND_ReadIdOnce(s, read);
}

// The chip must be the one the line names: maker and device word, four
// bytes (the maker's alone would take any of its parts). Another is named
// beside the line's and goes on only if the operator says so.
constexpr size_t kHn29IdBytes = 4;
bool Hn29IdMatches(Hn29State& s) {
  if (ExpectedId[0] == 0) return true;
  bool read = false;
  HN29AND_ReadIdOnce(s, read);
  return read && IdAccepted(LastReadId, kHn29IdBytes);
}

bool Hn29Start(Hn29State& s) { return Hn29IdMatches(s) && s.powerUp(s); }

// Power off, and `text` with the status the chip gave.
void Hn29Failed(const char* text, uint8_t status) {
  PowerDown();
  FailWith(text);
  ErrorValue = status;
}

// The status (0x70, then the data lines read) until it shows ready, then the
// array back in view; a chip still busy fails with `text`. *status keeps what
// the chip said.
bool Hn29Finished(const char* text, uint8_t* status) {
  for (int k = 0; k < kStatusPolls; ++k) {
    if (k > 0) PutCmd1(kCmdShortWait);
    DriveBus();
    AdapterCommandCycle(kReadStatus);
    SignalHigh(kSignalDirection);
    SignalLow(kSignalOutputEnable);
    FlushCommands();
    if (!AdapterFetch(ReplyBuffer, kStatusBytes, 0)) return false;
    *status = ReplyBuffer[0];
    if ((*status & kStatusReady) == 0) continue;
    DriveBus();
    AdapterCommandCycle(kReadArray);
    FlushCommands();
    return true;
  }
  Hn29Failed(text, *status);
  return false;
}

void EndOperation() {
  ShowProgress(-1);
  PowerDown();
}

void HN29AND_Erase(Hn29State& s) {
  // Only era= 2901 is an erase the adapters know: anything else would switch
  // the chip on and off and call that done.
  if (s.era != kHn29Erase) {
    FailNotSupported();
    return;
  }
  if (!Hn29Start(s)) return;
  DriveBus();
  for (uint8_t code : {1, 2, 4, 1, 2, 5}) SelectBusMode(code);
  for (int32_t k = 0; k < s.dly; ++k) {
    PutCmd1(kCmdWait1C);
    FlushCommands();
  }
  uint8_t status = 0;
  if (!Hn29Finished(kEraseFailed, &status)) return;
  SignalHigh(kSignalChipEnable);
  FlushCommands();
  if (!AdapterFirstBlockErased()) return;
  EndOperation();
}

void HN29AND_Write(Hn29State& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !CheckStartAlignment(&s.arg[kRangeStartWord], 2)) return;
  if (!Hn29Start(s)) return;
  ErrorFlag = 0;
  DriveBus();
  AdapterSetAddress(s.BusAddress(range.start));
  for (uint32_t a = range.start; a <= range.end; a += 2) {
    if (a % kHn29ProgressStep == 0) ShowProgress(static_cast<int32_t>(a));
    PutCmd3(static_cast<uint8_t>(s.we0), RangeByte(s, range, a),
            range.Holds(a + 1) ? RangeByte(s, range, a + 1) : 0xFF);
    if ((a / 2) % 256 == 0) FlushCommands();
  }
  FlushCommands();
  // A word that failed shows at its address in the read-back; the status
  // stands for what no read-back can show.
  uint8_t status = 0;
  if (!Hn29Finished(kWriteFailed, &status) || !AdapterCompareRange(s, range)) return;
  if ((status & kStatusProgramError) != 0) return Hn29Failed(kWriteFailed, status);
  EndOperation();
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  FlushCommands();
}

void HN29AND_Read(Hn29State& s) {
  if (!Hn29Start(s) || !AdapterReadChip(s)) return;
  EndOperation();
  SetAddressRange(static_cast<int32_t>(s.lastAddress));
}

void HN29AND_Verify(Hn29State& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !Hn29Start(s) || !AdapterCompareRange(s, range)) return;
  EndOperation();
}

void HN29AND_BlankCheck(Hn29State& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !Hn29Start(s) || !AdapterBlankRange(s, range)) return;
  EndOperation();
}

bool HN29AND_Choose(Hn29State& s) {
  const AdapterBusRow* row = SelectRow(s, HN29AND_Table, kHN29ANDRows, ServesAdapterRow);
  if (row == nullptr) return false;
  const int32_t pkg = s.Key("pkg=");
  const auto* found = std::find_if(std::begin(kHn29Packages), std::end(kHn29Packages),
                                   [pkg](const Hn29Package& p) { return p.pkg == pkg; });
  // No adapter configuration: every operation would drive nothing.
  if (found == std::end(kHn29Packages))
    return Refuse(s, KeyRefusal("pkg=", pkg, "нет такого адаптера", "无此适配器"));
  s.package = found;
  s.row = *row;
  s.row.bitstream = found->bitstream;
  s.bus = &s.row;
  s.powerUp = Hn29PowerUp;
  s.we0 = s.Key("we0=");
  s.dly = s.Key("dly=");
  s.era = s.Key("era=");
  s.lastAddress = kHn29LastAddress;
  return true;
}

void HN29AND_Init(Hn29State& s) {
  LoadFpgaBitstream(s.bus->bitstream);
  ShowAdapterPicture();
  SetVppLevel(kHn29VppMv);
  SetVccLevel(kHn29VccMv);
  SetGndPin(kHn29GndPin);
}

ChipDescription HN29AND_Chip(const Hn29State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.lastAddress);
  return chip;
}

constexpr FamilyOp<Hn29State> kHN29ANDOps[] = {
    {kOpErase, HN29AND_Erase},   {kOpBlankCheck, HN29AND_BlankCheck}, {kOpWrite, HN29AND_Write},
    {kOpVerify, HN29AND_Verify}, {kOpRead, HN29AND_Read},             {kOpReadId, HN29AND_ReadId},
};

constexpr Family<Hn29State> kHN29AND{
    .keys = kHN29ANDKeys,
    .choose = HN29AND_Choose,
    .setUp = HN29AND_Init,
    .chip = HN29AND_Chip,
    .lists = {.fixedList = kHN29ANDList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kHN29ANDOps};

}  // namespace

const FamilyFacts HN29AND_Facts{1, kHN29ANDRowCount - 1, kHN29ANDKeys};

int32_t HN29AND_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(HN29AND_State, kHN29AND, op, buffer, arg, directives);
}
