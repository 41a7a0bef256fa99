// 5 V JEDEC-command flash AT49F010/001 to AT49F040/004: every handler routes
// ground itself; tmp= names the socket pin that gets the programming voltage
// during erase and write, era= the erase time in hundreds of long waits.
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


// Runs erase, write and read-back of these chips on top of the shared JEDEC helpers. The choose
// step fixes the row and with it s.lastAddress, which bounds the block walks; AT49F_Init then sets
// the supply levels and the port modes that the handlers use. Erase and write check the chip's
// identity first, then power it, and only after that put the programming voltage on the tmp= pin.
constexpr ChipRow kAT49FRows[] = {
    JedecRow("???", 0, 0, kMaskNone),
    JedecRow("AT49f010/001", 0x1FFFF, 0, kMaskLessPins5And34),
    JedecRow("AT49f020/002", 0x3FFFF, 0, kMaskLessPins5And34),
    JedecRow("AT49f040/004", 0x7FFFF, 0, kMaskAll32),
};
constexpr size_t kAT49FRowCount = sizeof kAT49FRows / sizeof kAT49FRows[0];

ChipRow AT49F_Table[kAT49FRowCount];
MemoryState AT49F_State;

// tmp= the socket pin that gets the programming voltage during erase and write
// (0 none); era= the erase time in hundreds of long waits (the family erases in
// seconds: more than 100 is no chip's time).
constexpr DeviceKey kAT49FKeys[] = {
    kOneGridSetKey,
    kParallelVccKey,
    {"tmp=", KeyKind::kSocketPin, 0, 0, 48, false},
    {"era=", KeyKind::kDelay, 10, 1, 100, false},
};

const char* const kAT49FList[] = {"$Fonc:",    "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                  "25,26,29,30,31,", "$end"};
bool AT49F_Choose(MemoryState& s) { return ChooseByteWideRow(s, AT49F_Table, kAT49FRows); }

void AT49F_Init(MemoryState& s) {
  LoadFpgaBitstream("vtm2003.bit");
  ResetProgrammerPins();
  // Only the levels are set here; the handlers connect the pins later, through PowerUp and
  // SetVppPin.
  SetVppLevel(kJedecVppMv);
  SetVccLevel(s.Key("vcc="));
  ShowChipByCode(kJedecVccPin);
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
}

void AT49F_Erase(MemoryState& s) {
  if (!JedecCheckId(kJedecVppMv)) return;
  // No pin may carry the programming voltage while VCC comes up; the tmp= pin gets it further
  // down, once PowerUp has succeeded.
  SetVppPin(0);
  JedecResetPins();
  SetGndPin(kMemGroundPin);
  if (!PowerUp(kJedecVccPin)) return;
  JedecSetAddress(s, 0);
  SetPortMode(s.writeMode);
  SetVppPin(s.Key("tmp="));
  SetPinHigh(kMemOePin);
  SetPinLow(kMemCePin);
  QueueChipErase();
  // era= seconds at most, polled each long wait.
  const uint32_t steps = static_cast<uint32_t>(s.Key("era=")) * 100;
  // With era=10 there are 1000 polls, and on the 0x1FFFF part each moves the progress by 131071 /
  // 1000 = 131 addresses. The key's lower bound of 1 keeps steps at 100 or more, so the division
  // never meets zero.
  if (!JedecAwaitErase(s, {.polls = steps, .wait = kCmdLongWait, .waits = 1, .step = s.lastAddress / steps})) return;
  if (!JedecConfirmErased(s)) return;
  ShowProgress(-1);
  PowerDown();
}

void AT49F_Write(MemoryState& s) {
  AddressRange range;
  // The range is taken first: if that fails, the identity check is not run and the chip is not
  // powered for the write.
  if (!TakeAddressRange(s, range) || !JedecCheckId(kJedecVppMv)) return;
  SetGndPin(kMemGroundPin);
  if (!PowerUp(kJedecVccPin)) return;
  ErrorFlag = 0;
  JedecSetAddress(s, 0);
  SetPinHigh(kJedecWePin);
  SetPinHigh(kMemOePin);
  SetVppPin(s.Key("tmp="));
  // lastAddress is the last byte, not the size, yet "<" still reaches the final block, because
  // that block starts below it.
  for (uint32_t block = 0; block < s.lastAddress; block += kMemBlock) {
    BlockStep step = StepOf(range, block);
    // Blocks are visited in ascending order, so the first one past the range ends the walk, while
    // one before it is merely passed over.
    if (step == BlockStep::kDone) break;
    if (step == BlockStep::kSkip) continue;
    ShowProgress(static_cast<int32_t>(block));
    SetPortMode(s.writeMode);
    // Each block sets its own address, so skipped blocks need no stepping over.
    JedecBlockAddress(s, block);
    SetPinLow(kMemCePin);
    SetPinHigh(kMemOePin);
    QueueBlockBytes(s, range, block, kCmdWait19, 1);
    // The block's commands must have gone out before FinishBlock judges the result.
    FlushCommands();
    if (!FinishBlock(s, range, block)) return;
  }
  for (int i = 0; i < 2; ++i) {
    PowerDown();
  }
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  ShowProgress(-1);
  FlushCommands();
}

void AT49F_Verify(MemoryState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  JedecVerify(s, range, false);
}

void AT49F_BlankCheck(MemoryState& s) { JedecBlankCheck(s, false); }

void AT49F_Read(MemoryState& s) { JedecRead(s, s.lastAddress); }

void AT49F_ReadId(MemoryState&) { ReadDeviceIdBytes(kJedecVccPin); }

constexpr FamilyOp<MemoryState> kAT49FOps[] = {
    {kOpErase, AT49F_Erase},   {kOpBlankCheck, AT49F_BlankCheck}, {kOpWrite, AT49F_Write},
    {kOpVerify, AT49F_Verify}, {kOpRead, AT49F_Read},             {kOpReadId, AT49F_ReadId},
};
constexpr Family<MemoryState> kAT49FFamily{
    .keys = kAT49FKeys,
    .choose = AT49F_Choose,
    .setUp = AT49F_Init,
    .chip = ByteWideChip,
    .lists = {.fixedList = kAT49FList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kAT49FOps,
};

}  // namespace

const FamilyFacts AT49F_Facts{1, static_cast<int32_t>(kAT49FRowCount - 1), kAT49FKeys};

int32_t AT49F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT49F_State, kAT49FFamily, op, buffer, arg, directives);
}
