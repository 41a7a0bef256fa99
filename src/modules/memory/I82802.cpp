// Firmware-hub flash with the status-register command set (N82802AA/AB/AC,
// AT49LL020/040/080) in parallel-programming mode: block erase (the AT49LL
// parts take a second set-up command from their boundary on), byte program
// with 12 V on VPP, each ended by the status register; read, verify, blank
// check and identification through the hub configuration.
#include <algorithm>
#include <initializer_list>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/firmware_hub.h"
#include "modules/memory/id_check.h"
#include "modules/memory/jedec_flash.h"
#include "shell/apply_chip.h"

namespace {

constexpr uint32_t k64K = 0x10000;

// An AT49LL row: its erase blocks by start address, and the boundary.
constexpr HubRow AtRow(const char* name, uint32_t last, int32_t boundary, std::initializer_list<uint32_t> blocks) {
  HubRow row = HubChipRow(name, last, 0, kHubVppMv, k64K);
  row.boundary = boundary;
  for (uint32_t b : blocks) row.blocks[row.blockCount++] = b;
  return row;
}

constexpr HubRow kNone = HubChipRow("", 0, 0, 0, k64K);

constexpr HubRow kI82802Rows[] = {
    kNone,
    HubChipRow("N82802AA", 0x3FFFF, 0, kHubVppMv, k64K),
    HubChipRow("N82802AB", 0x7FFFF, 0, kHubVppMv, k64K),
    HubChipRow("N82802AC", 0xFFFFF, 0, kHubVppMv, k64K),
    kNone,
    kNone,
    kNone,
    kNone,
    AtRow("AT49LL020", 0x3FFFF, 0x30000, {0, 0x10000, 0x20000, 0x30000, 0x38000, 0x3A000, 0x3C000}),
    // The block order of the AT49LL040's top 64 KiB is unsourced (see the chip model).
    AtRow("AT49LL040", 0x7FFFF, 0x70000,
          {0, 0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000, 0x70000, 0x74000, 0x76000, 0x78000}),
    AtRow("AT49LL080", 0xFFFFF, -1,
          {0, 0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000, 0x70000, 0x80000, 0x90000, 0xA0000, 0xB0000,
           0xC0000, 0xD0000, 0xE0000, 0xF0000}),
};
constexpr size_t kI82802RowCount = sizeof kI82802Rows / sizeof kI82802Rows[0];

HubRow I82802_Table[kI82802RowCount];
HubState I82802_State;

constexpr DeviceKey kI82802Keys[] = {kOneGridSetKey};

const char* const kI82802List[] = {"$Fonc:",    "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка",
                                   "$DisTool:", "25,26,29,30,31,", "$end"};

constexpr uint8_t kReadArray = 0xFF;
constexpr uint8_t kReadIdentifier = 0x90;
constexpr uint8_t kBlockErase = 0x20;
constexpr uint8_t kBlockEraseHigh = 0x21;  // the AT49LL blocks from the boundary on
constexpr uint8_t kEraseConfirm = 0xD0;

// The waits queued after an erase before its status is first read (0x1C of
// 100 ms), then a read after each further 0x1C: a block erase takes up to
// 5 s on these parts.
constexpr int kUniformEraseWaits = 8;
constexpr int kListEraseWaits = 5;
constexpr int kErasePolls = 60;
// A byte program takes at most 200 us: the status read at the end of each
// kilobyte waits 100 us at a time.
constexpr int kProgramPolls = 20;

bool I82802_Choose(HubState& s) { return ChooseHubRow(s, I82802_Table, kI82802Rows); }

void I82802_Init(HubState& s) { HubSetUp(s); }

// Power on and the chip reading its array.
bool I82802_ReadArray(HubState& s) {
  if (!HubPowerUp(s, false)) return false;
  HubDrive();
  HubCommand(kReadArray);
  HubListen();
  return true;
}

bool I82802_EraseBlock(uint32_t at, uint8_t setUp, int waits) {
  ShowProgress(static_cast<int32_t>(at));
  HubDrive();
  HubCommandAt(at, setUp);
  HubCommand(kEraseConfirm);
  QueueRun(kCmdWait1C, waits);
  return HubStatusDone(at, kCmdWait1C, kErasePolls);
}

bool I82802_FetchId(HubState& s) {
  if (!HubProgrammingVoltage(s)) return false;
  HubDrive();
  HubCommandAt(0, kReadIdentifier);
  return HubFetchIdentifier();
}

// Before erase and write (and so Go): the maker and device bytes against the
// device line's; a line without them is not checked.
bool I82802_CheckId(HubState& s) { return ExpectedId[0] == 0 || (I82802_FetchId(s) && IdAccepted(LastReadId, 2)); }

void I82802_Erase(HubState& s) {
  if (!I82802_CheckId(s) || !HubProgrammingVoltage(s)) return;
  const HubRow& row = *s.hub;
  if (row.blockCount == 0) {
    for (uint64_t at = 0; at < row.lastAddress; at += row.blockSize)
      if (!I82802_EraseBlock(static_cast<uint32_t>(at), kBlockErase, kUniformEraseWaits)) return;
  } else {
    for (int32_t k = 0; k < row.blockCount; ++k) {
      const uint32_t at = row.blocks[k];
      const uint8_t setUp = static_cast<int32_t>(at) < row.boundary ? kBlockErase : kBlockEraseHigh;
      if (!I82802_EraseBlock(at, setUp, kListEraseWaits)) return;
    }
  }
  HubEnd();
}

// Programs the range's bytes of one kilobyte, the address loaded and the
// queue sent every 256 bytes, then reads the status.
bool I82802_WriteBlock(HubState& s, const AddressRange& range, uint32_t block) {
  HubDrive();
  for (uint32_t step = block; step < block + kHubBlock; step += kHubStep) {
    const uint32_t first = std::max(step, range.start);
    const uint32_t last = std::min(step + kHubStep - 1, range.end);
    if (first > last) continue;
    HubSetAddress(first);
    for (uint32_t a = first; a <= last; ++a) HubProgramByte(RangeByte(s, range, a));
    // The block's last step goes out with the status read.
    if (step + kHubStep < block + kHubBlock) FlushCommands();
  }
  return HubStatusDone(std::max(block, range.start), kCmdWait19, kProgramPolls);
}

void I82802_Verify(HubState& s);

// A good status is no proof that every byte took: the range is read back.
void I82802_Write(HubState& s) {
  AddressRange range;
  if (!TakeHubRange(s, range) || !I82802_CheckId(s)) return;
  if (!HubProgrammingVoltage(s)) return;
  for (uint64_t block = range.start - range.start % kHubBlock; block <= range.end; block += kHubBlock) {
    ShowProgress(static_cast<int32_t>(block));
    if (!I82802_WriteBlock(s, range, static_cast<uint32_t>(block))) return;
  }
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  HubEnd();
  I82802_Verify(s);
}

void I82802_Verify(HubState& s) {
  AddressRange range;
  if (!TakeHubRange(s, range) || !I82802_ReadArray(s)) return;
  if (HubCompareRange(s, range)) HubEndReading();
}

void I82802_BlankCheck(HubState& s) {
  if (!I82802_ReadArray(s)) return;
  if (HubBlankCheck(s)) HubEndReading();
}

void I82802_Read(HubState& s) {
  if (!I82802_ReadArray(s)) return;
  if (!HubReadChip(s)) return;
  HubEndReading();
  SetAddressRange(static_cast<int32_t>(s.lastAddress));
}

void I82802_ReadId(HubState& s) {
  if (I82802_FetchId(s)) HubLogIdentifier();
}

constexpr FamilyOp<HubState> kI82802Ops[] = {
    {kOpErase, I82802_Erase},   {kOpBlankCheck, I82802_BlankCheck}, {kOpWrite, I82802_Write},
    {kOpVerify, I82802_Verify}, {kOpRead, I82802_Read},             {kOpReadId, I82802_ReadId},
};
constexpr Family<HubState> kI82802Family{
    .keys = kI82802Keys,
    .choose = I82802_Choose,
    .setUp = I82802_Init,
    .chip = HubChipInfo,
    .lists = {.fixedList = kI82802List, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kI82802Ops,
};

}  // namespace

const FamilyFacts I82802_Facts{1, static_cast<int32_t>(kI82802RowCount - 1), kI82802Keys};

int32_t I82802_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(I82802_State, kI82802Family, op, buffer, arg, directives);
}
