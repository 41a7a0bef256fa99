// LPC/firmware-hub flash with the JEDEC command set (SST49LF002A, 003A, 004A,
// 008A) in parallel-programming mode: block erase (sec=) or chip erase with
// ems= further waits, byte program through the configuration's program cycle,
// each ended by DQ6 polling; read, verify, blank check and identification.
// The 3 Mbit part's array starts at 0x20000, which the buffer holds at 0.
#include <algorithm>
#include <initializer_list>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/firmware_hub.h"
#include "modules/memory/id_check.h"
#include "modules/memory/jedec_flash.h"
#include "shell/apply_chip.h"

namespace {

constexpr uint32_t k16K = 0x4000;
constexpr uint32_t k64K = 0x10000;

constexpr HubRow kSST49LF008Rows[] = {
    HubChipRow("", 0, 0, 0, k64K),
    HubChipRow("SST49LF002A", 0x3FFFF, 0, 0, k16K),
    HubChipRow("SST49LF003A", 0x7FFFF, 0x20000, 0, k64K),
    HubChipRow("SST49LF004A", 0x7FFFF, 0, 0, k64K),
    HubChipRow("SST49LF008A", 0xFFFFF, 0, 0, k64K),
};
constexpr size_t kSST49LF008RowCount = sizeof kSST49LF008Rows / sizeof kSST49LF008Rows[0];

HubRow SST49LF008_Table[kSST49LF008RowCount];
HubState SST49LF008_State;

// sec= 1 erases block by block; ems= counts the further waits of a chip
// erase, one long wait per ten.
constexpr DeviceKey kSST49LF008Keys[] = {
    kOneGridSetKey,
    {"sec=", KeyKind::kVariant, 0, 0, 1, false},
    {"ems=", KeyKind::kVariant, 0, 0, 1000, false},
};

const char* const kSST49LF008List[] = {"$Fonc:",    "21 Стир.",        "22 Пров.",          "23 Зпс. ",
                                       "24 Сверка", "$DisTool:",       "25,26,29,30,31,",   "$Radio1:00,Сверка",
                                       "Отключена", "Включена",        "$end"};

constexpr uint32_t kUnlock1 = 0x5555;
constexpr uint32_t kUnlock2 = 0x2AAA;
constexpr uint8_t kEraseSetUp = 0x80;
constexpr uint8_t kBlockErase = 0x50;
constexpr uint8_t kChipErase = 0x10;
constexpr uint8_t kReadIdentifier = 0x90;

struct Cycle {
  uint32_t address;
  uint8_t data;
};

// Block erase takes at most 25 ms and chip erase 100 ms: after the queued
// waits the chip is polled every millisecond up to this many times; a byte
// program (20 us at most) every 100 us.
constexpr int kBlockEraseWaits = 4;
constexpr int kErasePolls = 100;
constexpr int kProgramPolls = 10;
constexpr int32_t kEmsPerLongWait = 10;

bool SST49LF008_Choose(HubState& s) { return ChooseHubRow(s, SST49LF008_Table, kSST49LF008Rows); }

void SST49LF008_Init(HubState& s) { HubSetUp(s); }

bool SST49LF008_PowerUp(HubState& s) { return HubPowerUp(s, true); }

// Command cycles at their addresses; the older configurations (firmware below
// 5) take them through their own cycle, which knows the two unlock addresses.
void SST49LF008_Cycles(std::initializer_list<Cycle> cycles, bool olderForm) {
  for (const Cycle& c : cycles) {
    if (olderForm)
      HubOlderCommand(c.data, c.address == kUnlock2);
    else
      HubCommandAt(c.address, c.data);
  }
}

bool OlderConfiguration() { return FirmwareMajor() < '5'; }

bool SST49LF008_EraseBlocks(HubState& s) {
  const HubRow& row = *s.hub;
  for (uint64_t block = row.firstAddress; block <= row.lastAddress; block += row.blockSize) {
    const auto at = static_cast<uint32_t>(block);
    ShowProgress(static_cast<int32_t>(at));
    HubDrive();
    SST49LF008_Cycles({{kUnlock1, 0xAA},
                       {kUnlock2, 0x55},
                       {kUnlock1, kEraseSetUp},
                       {kUnlock1, 0xAA},
                       {kUnlock2, 0x55},
                       {at, kBlockErase}},
                      false);
    QueueRun(kCmdWait1C, kBlockEraseWaits);
    if (!HubToggleDone(at, 0xFF, kJedecEraseFailed, kCmdShortWait, kErasePolls)) return false;
  }
  return true;
}

bool SST49LF008_EraseChip(HubState& s) {
  HubDrive();
  SST49LF008_Cycles({{kUnlock1, 0xAA},
                     {kUnlock2, 0x55},
                     {kUnlock1, kEraseSetUp},
                     {kUnlock1, 0xAA},
                     {kUnlock2, 0x55},
                     {kUnlock1, kChipErase}},
                    OlderConfiguration());
  PutCmd1(kCmdWait1C);
  const int32_t e = s.Key("ems=");
  const int64_t step = (int64_t{s.lastAddress} + 1) / (e + 1);
  for (int32_t j = 0; j < e; j += kEmsPerLongWait) {
    ShowProgress(static_cast<int32_t>(j * step));
    PutCmd1(kCmdLongWait);
    FlushCommands();
  }
  return HubToggleDone(s.hub->firstAddress, 0xFF, kJedecEraseFailed, kCmdShortWait, kErasePolls);
}

bool SST49LF008_FetchId(HubState& s) {
  if (!SST49LF008_PowerUp(s)) return false;
  HubDrive();
  SST49LF008_Cycles({{kUnlock1, 0xAA}, {kUnlock2, 0x55}, {kUnlock1, kReadIdentifier}}, OlderConfiguration());
  return HubFetchIdentifier();
}

// Before erase and write (and so Go): the maker and device bytes against the
// device line's; a line without them is not checked.
bool SST49LF008_CheckId(HubState& s) {
  return ExpectedId[0] == 0 || (SST49LF008_FetchId(s) && IdAccepted(LastReadId, 2));
}

void SST49LF008_Erase(HubState& s) {
  if (!SST49LF008_CheckId(s) || !SST49LF008_PowerUp(s)) return;
  FlushCommands();
  const bool erased = s.Key("sec=") != 0 ? SST49LF008_EraseBlocks(s) : SST49LF008_EraseChip(s);
  if (erased) HubEnd();
}

// Programs the range's bytes of one kilobyte (sent with the poll that
// follows), waits for the last to end and reads the kilobyte back.
bool SST49LF008_WriteBlock(HubState& s, const AddressRange& range, uint32_t block) {
  const uint32_t first = std::max(block, range.start);
  const uint32_t last = std::min(block + kHubBlock - 1, range.end);
  HubSetAddress(first);
  HubDrive();
  for (uint32_t a = first; a <= last; ++a) HubProgramJedecByte(RangeByte(s, range, a));
  if (!HubToggleDone(last, RangeByte(s, range, last), kJedecWriteFailed, kCmdWait19, kProgramPolls)) return false;
  for (uint32_t a = first; a <= last; ++a) {
    const uint8_t read = ReplyBuffer[a - block];
    if (read == RangeByte(s, range, a)) continue;
    LogLine(kJedecWriteFailed);
    FailAt(a, read);
    return false;
  }
  return true;
}

void SST49LF008_Write(HubState& s) {
  AddressRange range;
  if (!TakeHubRange(s, range) || !SST49LF008_CheckId(s)) return;
  if (!SST49LF008_PowerUp(s)) return;
  for (uint64_t block = range.start - range.start % kHubBlock; block <= range.end; block += kHubBlock) {
    ShowProgress(static_cast<int32_t>(block));
    if (!SST49LF008_WriteBlock(s, range, static_cast<uint32_t>(block))) return;
  }
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  HubEnd();
}

void SST49LF008_Verify(HubState& s) {
  AddressRange range;
  if (!TakeHubRange(s, range) || !SST49LF008_PowerUp(s)) return;
  if (HubCompareRange(s, range)) HubEndReading();
}

void SST49LF008_BlankCheck(HubState& s) {
  if (!SST49LF008_PowerUp(s)) return;
  if (HubBlankCheck(s)) HubEnd();
}

void SST49LF008_Read(HubState& s) {
  if (!SST49LF008_PowerUp(s)) return;
  if (!HubReadChip(s)) return;
  HubEnd();
  SetAddressRange(static_cast<int32_t>(s.lastAddress));
}

void SST49LF008_ReadId(HubState& s) {
  if (SST49LF008_FetchId(s)) HubLogIdentifier();
}

constexpr FamilyOp<HubState> kSST49LF008Ops[] = {
    {kOpErase, SST49LF008_Erase},   {kOpBlankCheck, SST49LF008_BlankCheck}, {kOpWrite, SST49LF008_Write},
    {kOpVerify, SST49LF008_Verify}, {kOpRead, SST49LF008_Read},             {kOpReadId, SST49LF008_ReadId},
};
constexpr Family<HubState> kSST49LF008Family{
    .keys = kSST49LF008Keys,
    .choose = SST49LF008_Choose,
    .setUp = SST49LF008_Init,
    .chip = HubChipInfo,
    .lists = {.fixedList = kSST49LF008List, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kSST49LF008Ops,
};

}  // namespace

const FamilyFacts SST49LF008_Facts{1, static_cast<int32_t>(kSST49LF008RowCount - 1), kSST49LF008Keys};

int32_t SST49LF008_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SST49LF008_State, kSST49LF008Family, op, buffer, arg, directives);
}
