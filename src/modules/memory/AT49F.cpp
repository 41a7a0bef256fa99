// 5 V JEDEC-command flash AT49F010/001 to AT49F040/004: every handler routes
// ground itself; tmp= names the socket pin that gets the programming voltage
// during erase and write, era= the erase time in hundreds of long waits.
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

constexpr int32_t kDefaultEra = 10;
constexpr int32_t kMaxEra = 100;  // the family erases in seconds; more is no chip's time
constexpr int32_t kMaxSocketPin = 40;
constexpr int32_t kMinVccMv = 1800;
constexpr int32_t kMaxVccMv = 5500;

constexpr ChipRow kAT49FRows[] = {
    JedecRow("???", 0, 0, kMaskNone),
    JedecRow("AT49f010/001", 0x1FFFF, 0, kMaskLessPins5And34),
    JedecRow("AT49f020/002", 0x3FFFF, 0, kMaskLessPins5And34),
    JedecRow("AT49f040/004", 0x7FFFF, 0, kMaskAll32),
};
constexpr size_t kAT49FRowCount = sizeof kAT49FRows / sizeof kAT49FRows[0];

struct AT49FState : ModuleState {
  int32_t unprotectPin = 0;  // tmp=
};

ChipRow AT49F_Table[kAT49FRowCount];
AT49FState AT49F_State;

const char* const kAT49FList[] = {"$Fonc:",    "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                  "25,26,29,30,31,", "$end"};
const char* const kAT49FConfigSets[] = {"0: (只有一种类型)", "$end"};

AT49FState& State(ModuleState& s) { return static_cast<AT49FState&>(s); }

void AT49F_FillChipTable(ModuleState&) {
  for (size_t k = 0; k < kAT49FRowCount; ++k) AT49F_Table[k] = kAT49FRows[k];
}

int32_t EraseTime() {
  int32_t era = DeviceParam("era=");
  return era < 1 ? kDefaultEra : era;
}

void AT49F_Init(ModuleState& s) {
  AT49F_FillChipTable(s);
  if (SelectRow(s, AT49F_Table) == nullptr) return;
  int32_t vcc = DeviceParam("vcc=");
  if (vcc < kMinVccMv) vcc = 5000;
  int32_t tmp = DeviceParam("tmp=");
  if (vcc > kMaxVccMv || tmp < 0 || tmp > kMaxSocketPin || EraseTime() > kMaxEra) {
    RefuseSelection(s);
    return;
  }
  LoadFpgaBitstream("vtm2003.bit");
  ResetProgrammerPins();
  State(s).unprotectPin = tmp;
  SetVppLevel(kJedecVppMv);
  SetVccLevel(vcc);
  ShowChipByCode(kJedecVccPin);
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
}

int32_t AT49F_Describe(ModuleState& s, int32_t* info, const char** directives) {
  return DescribeMemory(s, info, directives, kAT49FList, true, kAT49FConfigSets);
}

void AT49F_Erase(ModuleState& s) {
  SetVppPin(0);
  JedecResetPins();
  SetGndPin(kMemGroundPin);
  if (!PowerUp(kJedecVccPin)) return;
  JedecSetAddress(s, 0);
  SetPortMode(s.writeMode);
  SetVppPin(State(s).unprotectPin);
  SetPinHigh(kMemOePin);
  SetPinLow(kMemCePin);
  QueueChipErase();
  const int32_t steps = EraseTime() * 100;
  const uint32_t step = s.lastAddress / static_cast<uint32_t>(steps);
  for (int32_t i = 0; i < steps; ++i) {
    ShowProgress(static_cast<int32_t>(i * step));
    PutCmd1(kCmdLongWait);
    FlushCommands();
  }
  ShowProgress(-1);
  SetVppPin(0);
  SetVccPin(0);
}

void AT49F_Write(ModuleState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  SetGndPin(kMemGroundPin);
  if (!PowerUp(kJedecVccPin)) return;
  ErrorFlag = 0;
  JedecSetAddress(s, 0);
  SetPinHigh(kJedecWePin);
  SetPinHigh(kMemOePin);
  SetVppPin(State(s).unprotectPin);
  for (uint32_t block = 0; block < s.lastAddress; block += kMemBlock) {
    BlockStep step = StepOf(range, block);
    if (step == BlockStep::kDone) break;
    if (step == BlockStep::kSkip) continue;
    ShowProgress(static_cast<int32_t>(block));
    SetPortMode(s.writeMode);
    JedecSetAddress(s, block);
    SetPinLow(kMemCePin);
    SetPinHigh(kMemOePin);
    QueueBlockBytes(s, range, block, kCmdWait19, 1);
    FlushCommands();
  }
  for (int i = 0; i < 2; ++i) {
    SetVppPin(0);
    SetVccPin(0);
  }
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  ShowProgress(-1);
  FlushCommands();
}

void AT49F_Verify(ModuleState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  JedecVerify(s, range, false);
}

void AT49F_BlankCheck(ModuleState& s) { JedecBlankCheck(s, false); }

void AT49F_Read(ModuleState& s) { JedecRead(s, s.lastAddress); }

void AT49F_ReadId(ModuleState&) { ReadDeviceIdBytes(); }

constexpr FamilyOp kAT49FOps[] = {
    {kOpErase, AT49F_Erase},   {kOpBlankCheck, AT49F_BlankCheck}, {kOpWrite, AT49F_Write},
    {kOpVerify, AT49F_Verify}, {kOpRead, AT49F_Read},             {kOpReadId, AT49F_ReadId},
};
constexpr FamilyHandlers kAT49FFamily{AT49F_Init, AT49F_Describe, kAT49FOps};

const char* const kAT49FKeys[] = {"cfg=", "vcc=", "tmp=", "era="};

}  // namespace

const FamilyFacts AT49F_Facts{1, static_cast<int32_t>(kAT49FRowCount - 1), kAT49FKeys};

int32_t AT49F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT49F_State, kAT49FFamily, op, buffer, arg, directives);
}
