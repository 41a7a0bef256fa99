// 5 V JEDEC-command flash 29F010/001 to 29F040/004 of one maker: the erase
// command given in ten passes, and a write that reads every block back.
#include <span>

#include "catalogue/contract.h"
#include "catalogue/device_list.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/jedec_flash.h"
#include "modules/memory/memory_frame.h"
#include "shell/pictures.h"
#include "shell/ui_services.h"

namespace {

constexpr int kErasePasses = 10;
constexpr int kPassWaits = 100;  // 0x1B each, one flush each

constexpr ChipRow kMX29FRows[] = {
    JedecRow("???", 0, 0, kMaskNone),
    JedecRow("Mx29f010/001", 0x1FFFF, 0, kMaskLessPins5And34),
    JedecRow("Mx29f020/002", 0x3FFFF, 0, kMaskLessPins5And34),
    JedecRow("Mx29f040/004", 0x7FFFF, 0, kMaskLessPins5And34),
};
constexpr size_t kMX29FRowCount = sizeof kMX29FRows / sizeof kMX29FRows[0];

ChipRow MX29F_Table[kMX29FRowCount];
ModuleState MX29F_State;

const char* const kMX29FList[] = {"$Fonc:",    "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                  "25,26,29,30,31,", "$end"};
const char* const kMX29FConfigSets[] = {"0: (只有一种类型)", "$end"};

void MX29F_FillChipTable(ModuleState&) {
  for (size_t k = 0; k < kMX29FRowCount; ++k) MX29F_Table[k] = kMX29FRows[k];
}

void MX29F_Init(ModuleState& s) {
  MX29F_FillChipTable(s);
  if (SelectRow(s, MX29F_Table) == nullptr) return;
  LoadFpgaBitstream("vtm2003.bit");
  SetVccLevel(5000);
  SetVppLevel(0);
  ShowChipByCode(kJedecVccPin);
  SetGndPin(kMemGroundPin);
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
}

int32_t MX29F_Describe(ModuleState& s, int32_t* info, const char** directives) {
  return DescribeMemory(s, info, directives, kMX29FList, true, kMX29FConfigSets);
}

// No status is read: the command goes at each of ten passes while the erase
// time is waited out, and the blank check that follows judges the result.
void MX29F_Erase(ModuleState& s) {
  SetVccPin(0);
  SetAllPins(0);
  PutCmd1(kCmdPause1C);
  SetVccPin(kJedecVccPin);
  SetVppPin(s.row->vppPin);
  if (!PowerStillGood()) return;
  // Every pin is low here: a first cycle begun with WE low would lose its
  // address, and the first pass its command.
  SetPinHigh(kJedecWePin);
  const uint32_t step = s.lastAddress / kErasePasses;
  for (int pass = 1; pass <= kErasePasses; ++pass) {
    ShowProgress(static_cast<int32_t>(pass * step));
    SetPortMode(s.writeMode);
    SetPinHigh(kMemOePin);
    SetPinLow(kMemCePin);
    QueueChipErase();
    for (int i = 0; i < kPassWaits; ++i) {
      PutCmd1(kCmdLongWait);
      FlushCommands();
    }
  }
  ShowProgress(-1);
  SetVppPin(0);
  SetVccPin(0);
}

void MX29F_Write(ModuleState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  SetGndPin(kMemGroundPin);
  if (!PowerUp(kJedecVccPin)) return;
  ErrorFlag = 0;
  SetPinHigh(kJedecWePin);
  for (uint32_t block = 0; block < s.lastAddress; block += kMemBlock) {
    BlockStep step = StepOf(range, block);
    if (step == BlockStep::kDone) break;
    if (step == BlockStep::kSkip) continue;
    SetPortMode(s.writeMode);
    JedecSetAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    SetPinLow(kMemCePin);
    SetPinHigh(kMemOePin);
    QueueBlockBytes(s, range, block, kCmdNoOp, kJedecProgramNoOps);
    FlushCommands();
    if (!ReadBackBlock(s, range, block)) return;
  }
  ShowProgress(-1);
  SetVccPin(0);
  SetVccPin(0);
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  FlushCommands();
}

void MX29F_Verify(ModuleState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  JedecVerify(s, range, true);
}

void MX29F_BlankCheck(ModuleState& s) { JedecBlankCheck(s, false); }

void MX29F_Read(ModuleState& s) { JedecRead(s, s.lastAddress); }

void MX29F_ReadId(ModuleState&) { ReadDeviceIdBytes(); }

constexpr FamilyOp kMX29FOps[] = {
    {kOpErase, MX29F_Erase},   {kOpBlankCheck, MX29F_BlankCheck}, {kOpWrite, MX29F_Write},
    {kOpVerify, MX29F_Verify}, {kOpRead, MX29F_Read},             {kOpReadId, MX29F_ReadId},
};
constexpr FamilyHandlers kMX29FFamily{MX29F_Init, MX29F_Describe, kMX29FOps};

const char* const kMX29FKeys[] = {"cfg="};

}  // namespace

const FamilyFacts MX29F_Facts{1, static_cast<int32_t>(kMX29FRowCount - 1), kMX29FKeys};

int32_t MX29F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(MX29F_State, kMX29FFamily, op, buffer, arg, directives);
}
