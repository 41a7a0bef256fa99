// Electrically erased EPROMs W27E256 to W27E040: erase in the socket by one
// pulse with 14 V on the VPP pin and on A9, byte programming as a 12 V EPROM,
// verify, read and blank check in the standard placement.
#include <span>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/ee_eprom.h"
#include "shell/pictures.h"

namespace {

// A8..A18; pin 5 (VPP of the 32-pin parts) is held high at every call.
constexpr int8_t kPW27HighPins[11] = {31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 35};
constexpr int kPin5 = 5;
constexpr int32_t kProgramMv = 12000;
constexpr int32_t kEraseMv = 14000;

constexpr uint64_t k28Pin = SocketPins(8, 34);
constexpr uint64_t k32PinNoA18 = SocketPins(6, 33) | SocketPins(35, 36);

constexpr ChipRow kPW27Rows[] = {
    MemoryRow("???", 0, 0, 0, 0, 0, 0),
    MemoryRow("W27e512 (64Kx8)", 0xFFFF, 34, 28, 26, kProgramMv, k28Pin),
    MemoryRow("W27e010 (128Kx8)", 0x1FFFF, 36, 5, 35, kProgramMv, k32PinNoA18),
    MemoryRow("W27e020 (256Kx8)", 0x3FFFF, 36, 5, 35, kProgramMv, k32PinNoA18),
    MemoryRow("W27e040 (512Kx8)", 0x7FFFF, 36, 5, 26, kProgramMv, k32PinNoA18),
    MemoryRow("W27e256  (32Kx8)", 0x7FFF, 34, 7, 26, kProgramMv, k28Pin),
};
constexpr size_t kPW27RowCount = sizeof kPW27Rows / sizeof kPW27Rows[0];

ChipRow PW27_Table[kPW27RowCount];
MemoryState PW27_State;

constexpr DeviceKey kPW27Keys[] = {kOneGridSetKey};

const char* const kPW27List[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",           "23 Зпс. ",
                                 "24 Сверка", "$DisTool:", "25,26,28,29,30,31,", "$end"};

void PW27_SetAddress(MemoryState& s, uint32_t address) {
  DriveAddress(s, address, kPW27HighPins);
  SetPinHigh(kPin5);
}

bool PW27_Choose(MemoryState& s) { return ChooseByteWideRow(s, PW27_Table, kPW27Rows); }

void PW27_Init(MemoryState& s) {
  LoadFpgaBitstream("vtm2003.bit");
  ShowChipByCode(s.row->vccPin);
  SetVccLevel(5000);
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
  SetVppLevel(0);
  ResetProgrammerPins();
  SetVppLevel(kProgramMv);
  SetGndPin(kMemGroundPin);
}

// One pulse with 14 V on the VPP pin and on A9 (the second VPP pin), CE low and
// OE high; then every byte must read FF.
void PW27_Erase(MemoryState& s) {
  const ChipRow& row = *s.row;
  if (!SecondHighVoltageServed()) return;
  SetPortMode(s.writeMode);
  PW27_SetAddress(s, 0);
  if (!PowerUp(row.vccPin)) return;
  PutCmd1(kCmdWait1C);
  SetPinLow(kMemCePin);
  SetPinHigh(kMemOePin);
  SetPinHigh(kA9Pin);
  SetPinHigh(row.vppPin);
  SetVppLevel(kEraseMv);
  FlushCommands();
  SetVppPin(row.vppPin);
  SetVppPin(kSecondVppPin | kA9Pin);
  if (!PowerStillGood()) {
    // Back at the programming level: a write after this must not run at 14 V.
    SetVppLevel(kProgramMv);
    return;
  }
  SetPinLow(row.programPin);
  PutCmd1(kCmdWait1C);
  SetPinHigh(row.programPin);
  SetPinLow(kMemOePin);
  SetPinHigh(kMemCePin);
  SetVppPin(0);
  SetVppLevel(kProgramMv);
  ErasedWhole(s, PW27_SetAddress);
}

// One 100 us pulse per byte; the write reads the range back at its end.
void PW27_WriteBlock(MemoryState& s, const AddressRange& range, uint32_t block) {
  SetPortMode(s.writeMode);
  PW27_SetAddress(s, block);
  SetPinHigh(kMemCePin);
  SetPinHigh(kMemOePin);
  SetVppPin(s.row->vppPin);
  PulseProgramBlock(s, range, block, false);
}

void PW27_Write(MemoryState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  if (!PowerUp(s.row->vccPin)) return;
  ErrorFlag = 0;
  for (uint32_t block = range.start & ~(kMemBlock - 1); block <= range.end; block += kMemBlock)
    PW27_WriteBlock(s, range, block);
  SetVppPin(0);
  ShowProgress(-1);
  SetVccPin(0);
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  VerifyChip(s, PW27_SetAddress);
}

void PW27_Read(MemoryState& s) { ReadChip(s, PW27_SetAddress, static_cast<uint32_t>(s.arg[65])); }

void PW27_Verify(MemoryState& s) { VerifyChip(s, PW27_SetAddress); }

void PW27_BlankCheck(MemoryState& s) { BlankCheckChip(s, PW27_SetAddress, static_cast<uint32_t>(s.arg[64])); }

constexpr FamilyOp<MemoryState> kPW27Ops[] = {
    {kOpErase, PW27_Erase}, {kOpBlankCheck, PW27_BlankCheck}, {kOpWrite, PW27_Write}, {kOpVerify, PW27_Verify},
    {kOpRead, PW27_Read},
};
constexpr Family<MemoryState> kPW27Family{
    .keys = kPW27Keys,
    .choose = PW27_Choose,
    .setUp = PW27_Init,
    .chip = ByteWideChip,
    .lists = {.fixedList = kPW27List, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kPW27Ops,
};

}  // namespace

const FamilyFacts PW27_Facts{1, static_cast<int32_t>(kPW27RowCount - 1), kPW27Keys};

int32_t PW27_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PW27_State, kPW27Family, op, buffer, arg, directives);
}
