// 5 V JEDEC-command flash 29F010/001 to 29F040/004 of one maker: an erase
// polled until the chip is ready, and a write that reads every block back.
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


constexpr ChipRow kMX29FRows[] = {
    JedecRow("???", 0, 0, kMaskNone),
    JedecRow("Mx29f010/001", 0x1FFFF, 0, kMaskLessPins5And34),
    JedecRow("Mx29f020/002", 0x3FFFF, 0, kMaskLessPins5And34),
    JedecRow("Mx29f040/004", 0x7FFFF, 0, kMaskLessPins5And34),
};
constexpr size_t kMX29FRowCount = sizeof kMX29FRows / sizeof kMX29FRows[0];

ChipRow MX29F_Table[kMX29FRowCount];
MemoryState MX29F_State;

constexpr DeviceKey kMX29FKeys[] = {kOneGridSetKey};

const char* const kMX29FList[] = {"$Fonc:",    "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                  "25,26,29,30,31,", "$end"};
bool MX29F_Choose(MemoryState& s) { return ChooseByteWideRow(s, MX29F_Table, kMX29FRows); }

void MX29F_Init(MemoryState& s) {
  LoadFpgaBitstream("vtm2003.bit");
  SetVccLevel(5000);
  SetVppLevel(0);
  ShowChipByCode(kJedecVccPin);
  SetGndPin(kMemGroundPin);
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
}

// The command goes once: a chip that is still erasing ignores it, and one
// that has finished would only start over. It is polled each 0x1C pause until
// ready, up to the family's longest wait.
void MX29F_Erase(MemoryState& s) {
  if (!JedecCheckId(0)) return;
  SetVccPin(0);
  SetAllPins(0);
  PutCmd1(kCmdPause1C);
  if (!PowerUp(kJedecVccPin)) return;
  SetVppPin(s.row->vppPin);
  // Every pin is low here: a first cycle begun with WE low would lose its address.
  SetPinHigh(kJedecWePin);
  SetPortMode(s.writeMode);
  SetPinHigh(kMemOePin);
  SetPinLow(kMemCePin);
  QueueChipErase();
  if (!JedecAwaitErase(s, {.polls = kJedecEraseLimitPauses,
                           .wait = kCmdPause1C,
                           .waits = 1,
                           .step = s.lastAddress / kJedecEraseLimitPauses}))
    return;
  if (!JedecConfirmErased(s)) return;
  ShowProgress(-1);
  PowerDown();
}

void MX29F_Write(MemoryState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !JedecCheckId(0)) return;
  SetGndPin(kMemGroundPin);
  if (!PowerUp(kJedecVccPin)) return;
  ErrorFlag = 0;
  SetPinHigh(kJedecWePin);
  for (uint32_t block = 0; block < s.lastAddress; block += kMemBlock) {
    BlockStep step = StepOf(range, block);
    if (step == BlockStep::kDone) break;
    if (step == BlockStep::kSkip) continue;
    SetPortMode(s.writeMode);
    JedecBlockAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    SetPinLow(kMemCePin);
    SetPinHigh(kMemOePin);
    QueueBlockBytes(s, range, block, kCmdNoOp, kJedecProgramNoOps);
    FlushCommands();
    if (!FinishBlock(s, range, block)) return;
  }
  ShowProgress(-1);
  SetVccPin(0);
  SetVccPin(0);
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  FlushCommands();
}

void MX29F_Verify(MemoryState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  JedecVerify(s, range, true);
}

void MX29F_BlankCheck(MemoryState& s) { JedecBlankCheck(s, false); }

void MX29F_Read(MemoryState& s) { JedecRead(s, s.lastAddress); }

void MX29F_ReadId(MemoryState&) { ReadDeviceIdBytes(kJedecVccPin); }

constexpr FamilyOp<MemoryState> kMX29FOps[] = {
    {kOpErase, MX29F_Erase},   {kOpBlankCheck, MX29F_BlankCheck}, {kOpWrite, MX29F_Write},
    {kOpVerify, MX29F_Verify}, {kOpRead, MX29F_Read},             {kOpReadId, MX29F_ReadId},
};
constexpr Family<MemoryState> kMX29FFamily{
    .keys = kMX29FKeys,
    .choose = MX29F_Choose,
    .setUp = MX29F_Init,
    .chip = ByteWideChip,
    .lists = {.fixedList = kMX29FList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kMX29FOps,
};

}  // namespace

const FamilyFacts MX29F_Facts{1, static_cast<int32_t>(kMX29FRowCount - 1), kMX29FKeys};

int32_t MX29F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(MX29F_State, kMX29FFamily, op, buffer, arg, directives);
}
