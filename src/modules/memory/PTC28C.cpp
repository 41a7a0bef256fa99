// 28C010A and 28C020: 32-pin EEPROMs programmed byte by byte under
// 12.5 V on pin 1 and erased with 12.5 V on pin 1 and A9 in eleven pulses;
// verify, read and blank check.
#include <span>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/ee_eprom.h"
#include "modules/memory/jedec_flash.h"
#include "shell/pictures.h"

namespace {

// A8..A18 of the 32-pin chips, A18 on pin 5; then WE (pin 35) high.
constexpr int8_t kPTC28CHighPins[11] = {31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 5};
constexpr int32_t kProgramMv = 12500;
constexpr uint32_t kWriteBlock = 256;
constexpr int kSpeedItems = 3;
constexpr int kErasePulses = 11;
constexpr int kEraseWaits = 20;  // long waits of one erase pulse

constexpr uint64_t kMask = SocketPins(6, 33) | SocketPins(35, 36);

constexpr ChipRow kPTC28CRows[] = {
    MemoryRow("???", 0, 0, 0, 0, 0, 0),
    MemoryRow("28C010A (128K)", 0x1FFFF, 36, 5, 35, kProgramMv, kMask),
    MemoryRow("28C020 (256K)", 0x3FFFF, 36, 5, 35, kProgramMv, kMask),
    MemoryRow("298040  (512K)", 0x7FFFF, 36, 5, 35, kProgramMv, kMask),
};
constexpr size_t kPTC28CRowCount = sizeof kPTC28CRows / sizeof kPTC28CRows[0];

ChipRow PTC28C_Table[kPTC28CRowCount];
MemoryState PTC28C_State;

constexpr DeviceKey kPTC28CKeys[] = {kOneGridSetKey};

const char* const kPTC28CList[] = {"$Fonc:",
                                   "21 Стир.",
                                   "22 Пров.",
                                   "23 Зпс. ",
                                   "24 Сверка",
                                   "$DisTool:",
                                   "25,26,28,29,30,31,",
                                   "$Radio1:00,Скорость",
                                   "Стандартная",
                                   "Средняя",
                                   "Низкая",
                                   "$end"};

void PTC28C_SetAddress(MemoryState& s, uint32_t address) {
  DriveAddress(s, address, kPTC28CHighPins);
  SetPinHigh(kPin35);
}

// The 298040 needs A18, whose line is pin 1, where the programming voltage
// goes: its lower half could not be reached, and a write there would land in
// the upper half.
constexpr int32_t kRow298040 = 3;

bool PTC28C_Choose(MemoryState& s) {
  if (ChipIndex == kRow298040) return Refuse(s, kTextChipNotServed);
  return ChooseByteWideRow(s, PTC28C_Table, kPTC28CRows);
}

void PTC28C_Init(MemoryState& s) {
  LoadFpgaBitstream("vtm2003.bit");
  ShowChipByCode(s.row->vccPin);
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
  SetVccLevel(5000);
  SetVppLevel(kProgramMv);
  SetGndPin(kMemGroundPin);
}

// The chip's supply on and checked, then 12.5 V on pin 1, checked again.
bool PTC28C_PowerWithVpp(const MemoryState& s) {
  if (!PowerUp(s.row->vccPin)) return false;
  SetVppPin(s.row->vppPin);
  return PowerStillGood();
}

void PTC28C_Ends() {
  ShowProgress(-1);
  SetVppLevel(0);
  PowerDown();
}

void PTC28C_WriteBlock(MemoryState& s, const AddressRange& range, uint32_t block, int pulses) {
  const int we = s.row->programPin;
  PTC28C_SetAddress(s, block);
  ShowProgress(static_cast<int32_t>(block));
  for (uint32_t a = block; a < block + kWriteBlock; ++a) {
    if (range.Holds(a)) {
      WritePort(2, RangeByte(s, range, a));
      SetPinHigh(kMemOePin);
      SetPinLow(we);
      QueueRun(kCmdWait19, pulses);
      SetPinHigh(we);
      SetPinLow(kMemOePin);
    }
    if (a + 1 < block + kWriteBlock) PutCmd1(kCmdNextAddress);
  }
  FlushCommands();
}

// The range is read back once every byte had its pulses.
void PTC28C_Write(MemoryState& s) {
  AddressRange range;
  int32_t speed;
  if (!TakeAddressRange(s, range) || !ItemChosen(s, 1, kSpeedItems, speed)) return;
  SetVppLevel(kProgramMv);
  SetAllPins(0);
  SetPinHigh(s.row->programPin);
  SetPinLow(kMemCePin);
  if (!PTC28C_PowerWithVpp(s)) return;
  SetPortMode(s.writeMode);
  ErrorFlag = 0;
  for (uint32_t block = range.start & ~(kWriteBlock - 1); block <= range.end; block += kWriteBlock)
    PTC28C_WriteBlock(s, range, block, speed + 1);
  PTC28C_Ends();
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  VerifyChip(s, PTC28C_SetAddress);
}

// Eleven pulses of WE with 12.5 V on pin 1 and A9; then every byte must read FF.
void PTC28C_Erase(MemoryState& s) {
  const int we = s.row->programPin;
  if (!SecondHighVoltageServed()) return;
  SetVppLevel(kProgramMv);
  SetPortMode(s.writeMode);
  SetVccPin(0);
  SetAllPins(0);
  SetPinHigh(we);
  if (!PowerUp(s.row->vccPin)) return;
  SetPinHigh(kMemOePin);
  PTC28C_SetAddress(s, 0);
  SetPinLow(kMemCePin);
  SetVppPin(s.row->vppPin);
  SetVppPin(kSecondVppPin | kA9Pin);
  if (!PowerStillGood()) return;
  for (int i = 0; i < kErasePulses; ++i) {
    ShowProgress(static_cast<int32_t>(s.lastAddress / (kErasePulses - 1) * i));
    SetPinHigh(kMemOePin);
    SetPinLow(we);
    QueueRun(kCmdLongWait, kEraseWaits);
    SetPinHigh(we);
    SetPinLow(kMemOePin);
    FlushCommands();
  }
  SetPinHigh(kMemCePin);
  const bool erased = ErasedWhole(s, PTC28C_SetAddress);
  SetVppLevel(0);
  if (erased) ShowProgress(-1);
}

void PTC28C_Read(MemoryState& s) { ReadChip(s, PTC28C_SetAddress, s.lastAddress); }

void PTC28C_Verify(MemoryState& s) { VerifyChip(s, PTC28C_SetAddress); }

void PTC28C_BlankCheck(MemoryState& s) { BlankCheckChip(s, PTC28C_SetAddress, 0); }

constexpr FamilyOp<MemoryState> kPTC28COps[] = {
    {kOpErase, PTC28C_Erase}, {kOpBlankCheck, PTC28C_BlankCheck}, {kOpWrite, PTC28C_Write}, {kOpVerify, PTC28C_Verify},
    {kOpRead, PTC28C_Read},
};
constexpr Family<MemoryState> kPTC28CFamily{
    .keys = kPTC28CKeys,
    .choose = PTC28C_Choose,
    .setUp = PTC28C_Init,
    .chip = ByteWideChip,
    .lists = {.fixedList = kPTC28CList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kPTC28COps,
};

}  // namespace

const FamilyFacts PTC28C_Facts{1, static_cast<int32_t>(kPTC28CRowCount - 1), kPTC28CKeys};

int32_t PTC28C_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PTC28C_State, kPTC28CFamily, op, buffer, arg, directives);
}
