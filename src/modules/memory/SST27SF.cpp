// SST27SF256 to 040 and SST37VF512 to 040: erased in the socket with the high
// voltage on the VPP pin and on A9 for a second, programmed byte by byte with a
// check of every fourth kilobyte, verify, read, blank check and identification.
// These chips have no software data protection: unprotect and protect are not
// offered.
#include <span>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/ee_eprom.h"
#include "modules/memory/id_check.h"
#include "shell/pictures.h"

namespace {

// A8..A18, A18 on pin 5; pin 35 is left alone.
constexpr int8_t kSST27SFHighPins[11] = {31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 5};
constexpr int32_t kProgramMv = 12000;
constexpr int kEraseSteps = 1000;  // short waits of the erase pulse
constexpr uint32_t kCheckEvery = 4096;

constexpr uint64_t k28Pin = SocketPins(8, 34);
constexpr uint64_t k32PinNoA17 = SocketPins(6, 33) | SocketPins(35, 36);

constexpr ChipRow kSST27SFRows[] = {
    MemoryRow("???", 0, 0, 0, 0, 0, 0),
    MemoryRow("SST27SF256 (32Kx8)", 0x7FFF, 34, 7, 26, kProgramMv, k28Pin),
    MemoryRow("SST27SF512 (64Kx8)", 0xFFFF, 34, 28, 26, kProgramMv, k28Pin),
    MemoryRow("SST27SF010 (128Kx8)", 0x1FFFF, 36, 5, 35, kProgramMv, k32PinNoA17),
    MemoryRow("SST27SF020 (256Kx8)", 0x3FFFF, 36, 5, 35, kProgramMv, k32PinNoA17),
    MemoryRow("WSST27SF040 (512Kx8)", 0x7FFFF, 36, 28, 28, kProgramMv, k32PinNoA17),
    MemoryRow("SST37VF512 (64Kx8)", 0xFFFF, 36, 28, 35, kProgramMv, SocketPins(7, 33) | SocketPins(35, 36)),
    MemoryRow("SST37VF010 (128Kx8)", 0x1FFFF, 36, 28, 35, kProgramMv, k32PinNoA17),
    MemoryRow("SST37VF020 (256Kx8)", 0x3FFFF, 36, 28, 35, kProgramMv, SocketPins(6, 36)),
    MemoryRow("WSST37VF040 (512Kx8)", 0x7FFFF, 36, 28, 35, kProgramMv, SocketPins(5, 36)),
};
constexpr size_t kSST27SFRowCount = sizeof kSST27SFRows / sizeof kSST27SFRows[0];

ChipRow SST27SF_Table[kSST27SFRowCount];
MemoryState SST27SF_State;

constexpr DeviceKey kSST27SFKeys[] = {kOneGridSetKey, kParallelVccKey};

const char* const kSST27SFList[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",           "23 Зпс. ",
                                    "24 Сверка", "$DisTool:", "20,25,26,29,30,31,", "$end"};

void SST27SF_SetAddress(MemoryState& s, uint32_t address) { DriveAddress(s, address, kSST27SFHighPins); }

bool SST27SF_Choose(MemoryState& s) { return ChooseByteWideRow(s, SST27SF_Table, kSST27SFRows); }

void SST27SF_Init(MemoryState& s) {
  LoadFpgaBitstream("vtm2003.bit");
  ShowChipByCode(s.row->vccPin);
  SetVccLevel(s.Key("vcc="));
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
  ResetProgrammerPins();
  SetVppLevel(kProgramMv);
  SetGndPin(kMemGroundPin);
}

// The high voltage on the VPP pin and A9 with CE and PGM low for a second;
// then every byte must read FF.
void SST27SF_Erase(MemoryState& s) {
  const ChipRow& row = *s.row;
  if (!SecondHighVoltageServed() || !SignatureAccepted(row.vccPin, kProgramMv)) return;
  SetPortMode(s.writeMode);
  SST27SF_SetAddress(s, 0);
  if (!PowerUp(row.vccPin)) return;
  PutCmd1(kCmdWait1C);
  SetPinHigh(row.programPin);
  SetPinHigh(kMemCePin);
  SetPinHigh(kMemOePin);
  SetPinHigh(kA9Pin);
  SetPinHigh(row.vppPin);
  SetVppPin(row.vppPin);
  SetVppPin(kSecondVppPin | kA9Pin);
  if (!PowerStillGood()) return;
  SetPinLow(kMemCePin);
  SetPinLow(row.programPin);
  for (int i = 0; i < kEraseSteps; ++i) {
    ShowProgress(static_cast<int32_t>(s.lastAddress / kEraseSteps * i));
    PutCmd1(kCmdShortWait);
  }
  SetPinHigh(row.programPin);
  SetPinHigh(kMemCePin);
  SetPinLow(kMemOePin);
  SetVppPin(0);
  ErasedWhole(s, SST27SF_SetAddress);
}

// The block just programmed, read back with VPP off.
bool SST27SF_CheckBlock(MemoryState& s, const AddressRange& range, uint32_t block) {
  SetVppPin(0);
  SetPortMode(s.readMode);
  SST27SF_SetAddress(s, block);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  return FetchBlock(block, ReplyBuffer) && CompareBlock(s, range, block);
}

void SST27SF_Write(MemoryState& s) {
  const ChipRow& row = *s.row;
  AddressRange range;
  if (!TakeAddressRange(s, range) || !SignatureAccepted(row.vccPin, kProgramMv)) return;
  SetPinHigh(row.programPin);
  if (!PowerUp(row.vccPin)) return;
  ErrorFlag = 0;
  for (uint32_t block = range.start & ~(kMemBlock - 1); block <= range.end; block += kMemBlock) {
    SetPortMode(s.writeMode);
    SST27SF_SetAddress(s, block);
    SetPinHigh(kMemCePin);
    SetPinHigh(kMemOePin);
    SetVppPin(row.vppPin);
    // A supply that fails on any block ends the write there.
    if (!PowerStillGood()) return;
    PulseProgramBlock(s, range, block, true);
    if (block % kCheckEvery == 0 && !SST27SF_CheckBlock(s, range, block)) return;
  }
  SetVppPin(0);
  ShowProgress(-1);
  SetVccPin(0);
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  // The blocks between the checks: the whole range is read back.
  VerifyChip(s, SST27SF_SetAddress);
}

void SST27SF_Read(MemoryState& s) { ReadChip(s, SST27SF_SetAddress, static_cast<uint32_t>(s.arg[65])); }

void SST27SF_Verify(MemoryState& s) { VerifyChip(s, SST27SF_SetAddress); }

void SST27SF_BlankCheck(MemoryState& s) { BlankCheckChip(s, SST27SF_SetAddress, static_cast<uint32_t>(s.arg[64])); }

void SST27SF_ReadId(MemoryState& s) { ReadDeviceIdBytes(s.row->vccPin); }

constexpr FamilyOp<MemoryState> kSST27SFOps[] = {
    {kOpErase, SST27SF_Erase}, {kOpBlankCheck, SST27SF_BlankCheck},
    {kOpWrite, SST27SF_Write}, {kOpVerify, SST27SF_Verify},
    {kOpRead, SST27SF_Read},   {kOpReadId, SST27SF_ReadId},
};
constexpr Family<MemoryState> kSST27SFFamily{
    .keys = kSST27SFKeys,
    .choose = SST27SF_Choose,
    .setUp = SST27SF_Init,
    .chip = ByteWideChip,
    .lists = {.fixedList = kSST27SFList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kSST27SFOps,
};

}  // namespace

const FamilyFacts SST27SF_Facts{1, static_cast<int32_t>(kSST27SFRowCount - 1), kSST27SFKeys};

int32_t SST27SF_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SST27SF_State, kSST27SFFamily, op, buffer, arg, directives);
}
