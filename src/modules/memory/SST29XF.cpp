// JEDEC-command flash 29F256 to 29F040 at 5 V and 39LF/VF512 to 040 at 3.3 V:
// erase, a write that reads every block back with the speed of option box 1,
// verify and read.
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

constexpr int kSpeedItems = 3;  // fast, normal, slow
constexpr uint8_t kIdentify = 0x90;

// Row 0 is a placeholder with last address 0; the parts start at row 1. The order must match
// kSST29XFSupply, which is indexed by the same row number.
constexpr ChipRow kSST29XFRows[] = {
    JedecRow("???", 0, 0, kMaskNone),
    JedecRow("1: 29f256", 0x7FFF, 0, kMaskNone),
    JedecRow("2: 29f512", 0xFFFF, 0, kMaskNone),
    JedecRow("3: 29F010", 0x1FFFF, 0, kMaskLessPins5And34),
    JedecRow("4: 29F020", 0x3FFFF, 0, kMaskLessPin5),
    JedecRow("5: 29F040", 0x7FFFF, 0, kMaskLessPin5),
    JedecRow("6: 39LF/VF512", 0xFFFF, 0, kMaskNone),
    JedecRow("7: 39LF/VF010", 0x1FFFF, 0, kMaskLessPins5And34),
    JedecRow("8: 39LF/VF020", 0x3FFFF, 0, kMaskLessPin5),
    JedecRow("9: 39LF/VF040", 0x7FFFF, 0, kMaskLessPin5),
};
constexpr size_t kSST29XFRowCount = sizeof kSST29XFRows / sizeof kSST29XFRows[0];
// The supply of each row, in mV.
constexpr int32_t kSST29XFSupply[kSST29XFRowCount] = {0, 5000, 5000, 5000, 5000, 5000, 3300, 3300, 3300, 3300};

// s.row points into this table, so subtracting the table's start gives the row number that
// SST29XF_Init uses.
ChipRow SST29XF_Table[kSST29XFRowCount];
MemoryState SST29XF_State;

constexpr DeviceKey kSST29XFKeys[] = {kOneGridSetKey};

const char* const kSST29XFList[] = {"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                    "25,26,28,29,30,31,", "$Radio1:01,Скорст", "Вс", "Норм", "Нз", "$end"};
bool SST29XF_Choose(MemoryState& s) { return ChooseByteWideRow(s, SST29XF_Table, kSST29XFRows); }

// Needs the row already chosen, since the supply is looked up by its position: row 5 gives 5000
// mV, row 6 gives 3300 mV. The two port modes stored here are what the erase, write and
// identification steps switch between.
void SST29XF_Init(MemoryState& s) {
  LoadFpgaBitstream("vtm2003.bit");
  SetVccLevel(kSST29XFSupply[s.row - SST29XF_Table]);
  SetVppLevel(0);
  ResetProgrammerPins();
  ShowChipByCode(kJedecVccPin);
  SetGndPin(kMemGroundPin);
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
}

// Before erase and write (and so Go): the maker's and device bytes the chip
// answers in its software identification mode (AA 55 90, left by F0), against
// the device line's. A line without them is not checked. Power is off after it.
bool SST29XF_IdAccepted(MemoryState& s) {
  if (!LineCarriesId()) return true;
  SetVppPin(0);
  JedecResetPins();
  if (!PowerUp(kJedecVccPin)) return false;
  JedecSetAddress(s, 0);
  SetPortMode(s.writeMode);
  SetPinHigh(kMemOePin);
  SetPinLow(kMemCePin);
  PutCmd2(kCmdUnlock1, 0xAA);
  PutCmd2(kCmdUnlock2, 0x55);
  PutCmd2(kCmdUnlock1, kIdentify);
  SetPortMode(s.readMode);
  // CE stays low from the command on, and OE alone frames each of the two reads. Both bytes are
  // latched first and then fetched by a single reply.
  for (uint32_t a = 0; a < 2; ++a) {
    JedecBlockAddress(s, a);
    SetPinLow(kMemOePin);
    PutCmd1(kCmdLatchData);
    SetPinHigh(kMemOePin);
  }
  ReadReply64(ReplyBuffer);
  // Copied out before the chip is sent its reset, so the comparison at the end rests on this reply
  // alone.
  const uint8_t id[2] = {ReplyBuffer[0], ReplyBuffer[1]};
  SetPortMode(s.writeMode);
  PutCmd2(kCmdUnlock1, kCmdReset);
  PowerDown();
  FlushCommands();
  return IdAccepted(id, 2);
}

// Polled each 0x1C pause until the chip is ready, up to the family's longest wait.
void SST29XF_Erase(MemoryState& s) {
  // The identification check ends with power off, so the supply and pins are set up again from the
  // start below.
  if (!SST29XF_IdAccepted(s)) return;
  SetVppPin(0);
  JedecResetPins();
  if (!PowerUp(kJedecVccPin)) return;
  SetVppPin(s.row->vppPin);
  JedecSetAddress(s, 0);
  SetPortMode(s.writeMode);
  SetPinHigh(kMemOePin);
  SetPinLow(kMemCePin);
  QueueChipErase();
  if (!JedecAwaitErase(s, {.polls = kJedecEraseLimitPauses, .wait = kCmdPause1C, .waits = 1})) return;
  // The end of polling alone does not count as success: the result must also be confirmed before
  // the normal power-off.
  if (!JedecConfirmErased(s)) return;
  PowerDown();
}

void SST29XF_Write(MemoryState& s) {
  AddressRange range;
  int32_t speed;
  // The tests run left to right, so a refused range or speed ends the operation before the
  // identification check powers the chip.
  if (!TakeAddressRange(s, range) || !ItemChosen(s, 1, kSpeedItems, speed) || !SST29XF_IdAccepted(s)) return;
  if (!PowerUp(kJedecVccPin)) return;
  ErrorFlag = 0;
  SetPinHigh(kJedecWePin);
  // No-ops queued with each byte set the speed: item 0 gives 3, item 1 gives 5, item 2 gives 7.
  const int noOps = 1 + 2 * (speed + 1);
  // lastAddress is inclusive, yet "<" still reaches the final block, because that block starts
  // below its own last byte: with 0x7FFF, a start of 0x8000 is already outside.
  for (uint32_t block = 0; block < s.lastAddress; block += kMemBlock) {
    BlockStep step = StepOf(range, block);
    if (step == BlockStep::kDone) break;
    if (step == BlockStep::kSkip) continue;
    // Set again for every block, because the read-back that closes the previous block needs the
    // port for reading.
    SetPortMode(s.writeMode);
    JedecBlockAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    SetPinLow(kMemCePin);
    SetPinHigh(kMemOePin);
    QueueBlockBytes(s, range, block, kCmdNoOp, noOps);
    FlushCommands();
    // A block that fails ends the whole write, so later blocks are never programmed.
    if (!FinishBlock(s, range, block)) return;
    SetPinHigh(kMemCePin);
  }
  ShowProgress(-1);
  SetVccPin(0);
  SetVccPin(0);
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  FlushCommands();
}

void SST29XF_Verify(MemoryState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  JedecVerify(s, range, true);
}

void SST29XF_BlankCheck(MemoryState& s) { JedecBlankCheck(s, true); }

// Takes the chip's last address and no range, unlike verify.
void SST29XF_Read(MemoryState& s) { JedecRead(s, s.lastAddress, true); }

constexpr FamilyOp<MemoryState> kSST29XFOps[] = {
    {kOpErase, SST29XF_Erase},   {kOpBlankCheck, SST29XF_BlankCheck}, {kOpWrite, SST29XF_Write},
    {kOpVerify, SST29XF_Verify}, {kOpRead, SST29XF_Read},
};
constexpr Family<MemoryState> kSST29XFFamily{
    .keys = kSST29XFKeys,
    .choose = SST29XF_Choose,
    .setUp = SST29XF_Init,
    .chip = ByteWideChip,
    .lists = {.fixedList = kSST29XFList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kSST29XFOps,
};

}  // namespace

// The highest row number is the count less one, here 9, as row 0 is no part.
const FamilyFacts SST29XF_Facts{1, static_cast<int32_t>(kSST29XFRowCount - 1), kSST29XFKeys};

int32_t SST29XF_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SST29XF_State, kSST29XFFamily, op, buffer, arg, directives);
}
