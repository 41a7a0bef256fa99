// 5 V JEDEC-command flash V29C51000 to V29C51004: erase polled until the chip
// is ready, write, verify, read. Its high-voltage protect and unprotect are not
// offered: no published algorithm of the maker confirms their sequences, and
// one that did nothing would pass.
#include <span>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/jedec_flash.h"
#include "modules/memory/memory_frame.h"
#include "shell/pictures.h"

namespace {

// Serves twice: as the limit on polls and as the divisor of the progress step. With lastAddress
// 0x1FFFF the step is 131071 / 1000 = 131, with 0xFFFF it is 65.
constexpr uint32_t kEraseSteps = 1000;  // 0x1B each
constexpr uint32_t kFirstPoll = 250;

// Row 0 is a placeholder, left out by V29C51004_Facts, which starts at 1. The first number is the
// last address, not the size: 0x1FFFF stands for 131072 bytes. Inserting a row shifts the index of
// those after it.
constexpr ChipRow kV29C51004Rows[] = {
    JedecRow("???", 0, 0, kMaskNone),
    JedecRow("No256", 0x7FFF, 0, kMaskNone),
    JedecRow("V29C51000T/B", 0xFFFF, 0, kMask28Low),
    JedecRow("V29C51001T/B", 0x1FFFF, 0, kMaskLessPins5And34),
    JedecRow("V29C51002T/B", 0x3FFFF, 0, kMaskLessPins5And34),
    JedecRow("V29C51004T/B", 0x7FFFF, 0, kMaskLessPins5And34),
};
constexpr size_t kV29C51004RowCount = sizeof kV29C51004Rows / sizeof kV29C51004Rows[0];

ChipRow V29C51004_Table[kV29C51004RowCount];
// One static state, handed to RunFamilyEntry on each call, so calls must not overlap.
MemoryState V29C51004_State;

constexpr DeviceKey kV29C51004Keys[] = {kOneGridSetKey, kParallelVccKey};

// Numbers under $Fonc carry a label; those under $DisTool are disabled. Keep both in step with
// kV29C51004Ops.
const char* const kV29C51004List[] = {"$Fonc:",    "21 Стир.",           "22 Пров.", "23 Зпс. ", "24 Сверка",
                                      "$DisTool:", "20,25,26,28,29,30,31,", "$end"};
bool V29C51004_Choose(MemoryState& s) { return ChooseByteWideRow(s, V29C51004_Table, kV29C51004Rows); }

// Must run before erase and write, which take their port mode from the writeMode set here.
void V29C51004_Init(MemoryState& s) {
  LoadFpgaBitstream("vtm2003.bit");
  SetVccLevel(s.Key("vcc="));
  SetVppLevel(0);
  ResetProgrammerPins();
  ShowChipByCode(kJedecVccPin);
  SetGndPin(kMemGroundPin);
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
}

// Polled from the 251st long wait on until the chip is ready; a chip still
// busy after the last of 1000 fails.
void V29C51004_Erase(MemoryState& s) {
  // VPP comes off and the pins are reset before power goes on; the row's VPP pin is set only after
  // PowerUp succeeds.
  SetVppPin(0);
  JedecResetPins();
  if (!PowerUp(kJedecVccPin)) return;
  SetVppPin(s.row->vppPin);
  SetPinHigh(kJedecWePin);
  SetPortMode(s.writeMode);
  JedecSetAddress(s, 0);
  SetPortMode(s.writeMode);
  SetPinHigh(kMemOePin);
  SetPinLow(kMemCePin);
  QueueChipErase();
  if (!JedecAwaitErase(s, {.polls = kEraseSteps,
                           .wait = kCmdLongWait,
                           .waits = 1,
                           .step = s.lastAddress / kEraseSteps,
                           .firstPoll = kFirstPoll}))
    return;
  // The end of polling alone does not count as success: the chip must also pass this check before
  // the normal close below.
  if (!JedecConfirmErased(s)) return;
  ShowProgress(-1);
  PowerDown();
}

void V29C51004_Write(MemoryState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  if (!PowerUp(kJedecVccPin)) return;
  ErrorFlag = 0;
  SetPortMode(s.writeMode);
  SetPinHigh(kJedecWePin);
  SetPinLow(kMemCePin);
  SetPinHigh(kMemOePin);
  // lastAddress is inclusive, yet "<" still reaches the last block: with 0x1FFFF that block starts
  // below 0x1FFFF, as long as a block holds more than one byte.
  for (uint32_t block = 0; block < s.lastAddress; block += kMemBlock) {
    BlockStep step = StepOf(range, block);
    // kDone ends the loop for good, while kSkip passes over this block only.
    if (step == BlockStep::kDone) break;
    if (step == BlockStep::kSkip) continue;
    JedecBlockAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    QueueBlockBytes(s, range, block, kCmdNoOp, kJedecProgramNoOps);
    FlushCommands();
    // A failed block ends the write at once, so later blocks stay unprogrammed and the closing
    // steps below do not run.
    if (!FinishBlock(s, range, block)) return;
  }
  ShowProgress(-1);
  SetVccPin(0);
  SetVccPin(0);
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  FlushCommands();
}

void V29C51004_Verify(MemoryState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  JedecVerify(s, range, true);
}

void V29C51004_BlankCheck(MemoryState& s) { JedecBlankCheck(s, true); }

// Takes no AddressRange, unlike write and verify; arg[65] goes on as an unsigned number.
void V29C51004_Read(MemoryState& s) { JedecRead(s, static_cast<uint32_t>(s.arg[65])); }

constexpr FamilyOp<MemoryState> kV29C51004Ops[] = {
    {kOpErase, V29C51004_Erase},   {kOpBlankCheck, V29C51004_BlankCheck}, {kOpWrite, V29C51004_Write},
    {kOpVerify, V29C51004_Verify}, {kOpRead, V29C51004_Read},
};
constexpr Family<MemoryState> kV29C51004Family{
    .keys = kV29C51004Keys,
    .choose = V29C51004_Choose,
    .setUp = V29C51004_Init,
    .chip = ByteWideChip,
    .lists = {.fixedList = kV29C51004List, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kV29C51004Ops,
};

}  // namespace

const FamilyFacts V29C51004_Facts{1, static_cast<int32_t>(kV29C51004RowCount - 1), kV29C51004Keys};

int32_t V29C51004_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(V29C51004_State, kV29C51004Family, op, buffer, arg, directives);
}
