// 5 V JEDEC-command flash 29F256 to 29F040 and the boot-block 29F001/002/004,
// with each byte taken from the code buffer at its own chip address. tmp=5
// puts the programming voltage on chip pin 1 (RESET# of the parts that have
// one) during erase and write, which lifts their sector protection meanwhile.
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

constexpr int32_t kTemporaryUnprotect = 5;

constexpr ChipRow kP29FRows[] = {
    JedecRow("???", 0, 0, kMaskNone),
    JedecRow("29f256", 0x7FFF, 0, kMaskNone),
    JedecRow("29f512", 0xFFFF, 0, kMaskNone),
    JedecRow("29f010", 0x1FFFF, 0, kMaskLessPins5And34),
    JedecRow("29f020", 0x3FFFF, 0, kMaskLessPins5And34),
    JedecRow("29f040", 0x7FFFF, 0, kMaskAll32),
    JedecRow("29f001 BX-T ", 0x1FFFF, 5, kMaskLessPins5And34),
    JedecRow("29f001 BX-B ", 0x1FFFF, 5, kMaskLessPins5And34),
    JedecRow("29f002 Bx-T ", 0x3FFFF, 5, kMaskLessPins5And34),
    JedecRow("29f002 Bx-B ", 0x3FFFF, 5, kMaskLessPins5And34),
    JedecRow("29f004 Bx-T ", 0x7FFFF, 5, kMaskLessPins5And34),
    JedecRow("29f004 Bx-B ", 0x7FFFF, 5, kMaskAll32),
};
constexpr size_t kP29FRowCount = sizeof kP29FRows / sizeof kP29FRows[0];

ChipRow P29F_Table[kP29FRowCount];
MemoryState P29F_State;

// tmp=5: 12 V on chip pin 1 (socket pin 5) while erasing and writing; no other
// pin takes it.
constexpr DeviceKey kP29FKeys[] = {kOneGridSetKey, {"tmp=", KeyKind::kSocketPin, 0, 0, kTemporaryUnprotect, false}};

const char* const kP29FList[] = {"$Fonc:",    "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                 "25,26,29,30,31,", "$end"};
// Chip pin 1 carries A18 on the 512 KiB parts: 12 V there would break their
// rating, and there is no RESET# whose protection it could lift.
bool PinOneIsAddress(const ChipRow& row) { return row.lastAddress >= 0x40000; }

bool P29F_Choose(MemoryState& s) {
  if (!ChooseByteWideRow(s, P29F_Table, kP29FRows)) return false;
  if (s.Key("tmp=") != kTemporaryUnprotect || !PinOneIsAddress(*s.row)) return true;
  return Refuse(s, KeyRefusal("tmp=", kTemporaryUnprotect, "A18", "A18"));
}

void P29F_Init(MemoryState& s) {
  LoadFpgaBitstream("vtm2003.bit");
  ShowChipByCode(kJedecVccPin);
  SetGndPin(kMemGroundPin);
  SetVccLevel(5000);
  SetVppLevel(kJedecVppMv);
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
}

bool TemporaryUnprotect(const MemoryState& s) { return s.Key("tmp=") == kTemporaryUnprotect; }

// The chip is powered and its supply checked before any 12 V reaches chip
// pin 1; then the erase is polled each 0x1C pause until the chip is ready, up
// to the family's longest wait.
void P29F_Erase(MemoryState& s) {
  if (!JedecCheckId(kJedecVppMv)) return;
  SetVppPin(0);
  JedecResetPins();
  if (!PowerUp(kJedecVccPin)) return;
  if (!PinOneIsAddress(*s.row)) SetVppPin(s.row->vppPin);
  if (TemporaryUnprotect(s)) SetVppPin(kJedecPin1);
  SetPortMode(s.writeMode);
  JedecSetAddress(s, 0);
  SetPortMode(s.writeMode);
  SetPinHigh(kMemOePin);
  SetPinLow(kMemCePin);
  QueueChipErase();
  if (!JedecAwaitErase(s, {.polls = kJedecEraseLimitPauses, .wait = kCmdPause1C, .waits = 1})) return;
  if (!JedecConfirmErased(s)) return;
  PowerDown();
}

void P29F_Write(MemoryState& s) {
  AddressRange range;
  if (!TakeChipAddressRange(s, range) || !JedecCheckId(kJedecVppMv)) return;
  if (!PowerUp(kJedecVccPin)) return;
  if (TemporaryUnprotect(s)) SetVppPin(kJedecPin1);
  SetPortMode(s.writeMode);
  SetPinHigh(kJedecWePin);
  SetPinLow(kMemCePin);
  SetPinHigh(kMemOePin);
  for (uint32_t block = 0; block < s.lastAddress; block += kMemBlock) {
    if (StepOf(range, block) != BlockStep::kWrite) continue;
    JedecBlockAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    QueueBlockBytes(s, range, block, kCmdNoOp, kJedecProgramNoOps);
    FlushCommands();
    if (!FinishBlock(s, range, block)) return;
  }
  ShowProgress(-1);
  for (int i = 0; i < 2; ++i) {
    PowerDown();
  }
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  FlushCommands();
}

void P29F_Verify(MemoryState& s) {
  AddressRange range;
  if (!TakeChipAddressRange(s, range)) return;
  JedecVerify(s, range, false);
}

// The whole chip, whatever range the word grid shows.
void P29F_BlankCheck(MemoryState& s) { JedecBlankCheck(s, true); }

void P29F_Read(MemoryState& s) { JedecRead(s, s.lastAddress); }

void P29F_ReadId(MemoryState&) { ReadDeviceIdBytes(kJedecVccPin); }

constexpr FamilyOp<MemoryState> kP29FOps[] = {
    {kOpErase, P29F_Erase},   {kOpBlankCheck, P29F_BlankCheck}, {kOpWrite, P29F_Write},
    {kOpVerify, P29F_Verify}, {kOpRead, P29F_Read},             {kOpReadId, P29F_ReadId},
};
constexpr Family<MemoryState> kP29FFamily{
    .keys = kP29FKeys,
    .choose = P29F_Choose,
    .setUp = P29F_Init,
    .chip = ByteWideChip,
    .lists = {.fixedList = kP29FList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kP29FOps,
};

}  // namespace

const FamilyFacts P29F_Facts{1, static_cast<int32_t>(kP29FRowCount - 1), kP29FKeys};

int32_t P29F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P29F_State, kP29FFamily, op, buffer, arg, directives);
}
