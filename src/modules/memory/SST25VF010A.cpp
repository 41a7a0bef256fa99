// SST25VF010A-type SPI flash programmed one byte at a time by auto-address
// increment (0xAF), its status written after EWSR, in DIP8 or in circuit: chip
// erase, blank check, write, verify, read and identification.
#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/memory_frame.h"
#include "modules/memory/spi_dip8.h"
#include "shell/pictures.h"

namespace {

constexpr uint8_t kByteProgram = 0xAF;
constexpr uint8_t kProtectBits = 0x0C;  // BP0, BP1
constexpr uint8_t kFirstByteWait = 0x1D;
constexpr uint32_t kErasePolls = 200;

SpiState SST25VF010A_State;
SpiChipRow SST25VF010A_Table[kSpiDip8RowCount];

constexpr DeviceKey kSST25VF010AKeys[] = {SpiSizeKey(0x1000000), kSerialVccKey, kInCircuitKey};

bool SST25VF010A_Choose(SpiState& s) { return ChooseSpiRow(s, SST25VF010A_Table, kSpiDip8Rows); }

void SST25VF010A_Init(SpiState& s) {
  SetUpSpiDip8(s, true);
  ShowChipByCode(s.chip->vccPin);
}

ChipDescription SST25VF010A_Chip(const SpiState& s) { return SpiChipInfo(s, true); }

void SST25VF010A_PowerUp() {
  SpiDip8PowerUp(SST25VF010A_State);
  PutCmd1(kCmdLongWait);
}

constexpr SpiDip8Chip kChip{SST25VF010A_PowerUp, SpiIdBy::kReadId, 2, kSpiEnableStatusWrite, true};

void SST25VF010A_Read(SpiState& s) { SpiReadChip(s, SST25VF010A_PowerUp); }

void SST25VF010A_Compare(SpiState& s, bool blank) {
  SpiCompareChip(s, blank, SST25VF010A_PowerUp, SpiCompareBy::kBlocks);
}

void SST25VF010A_Verify(SpiState& s) { SST25VF010A_Compare(s, false); }

void SST25VF010A_BlankCheck(SpiState& s) { SST25VF010A_Compare(s, true); }

// One byte per instruction from address 0, ended by write disable.
// No page check follows an auto-increment write: the whole chip is read back.
void SST25VF010A_Write(SpiState& s) {
  if (!SpiDip8Open(kChip)) return;
  SstAutoIncrementWrite(s, {kByteProgram, 1, kFirstByteWait, kProtectBits, true});
  if (ErrorFlag == 0) SpiCompareChip(s, false, SST25VF010A_PowerUp, SpiCompareBy::kStream);
}

void SST25VF010A_Erase(SpiState& s) {
  if (SpiDip8Open(kChip)) SpiDip8EraseChip(s, kSpiChipErase60, kErasePolls);
}

void SST25VF010A_ReadId(SpiState&) { SpiReadId(SST25VF010A_PowerUp, SpiIdBy::kReadId, 2); }

constexpr FamilyOp<SpiState> kSST25VF010AOps[] = {
    {kOpErase, SST25VF010A_Erase}, {kOpBlankCheck, SST25VF010A_BlankCheck},
    {kOpWrite, SST25VF010A_Write}, {kOpVerify, SST25VF010A_Verify},
    {kOpRead, SST25VF010A_Read},   {kOpReadId, SST25VF010A_ReadId},
};
constexpr Family<SpiState> kSST25VF010AFamily{
    .keys = kSST25VF010AKeys,
    .choose = SST25VF010A_Choose,
    .setUp = SST25VF010A_Init,
    .chip = SST25VF010A_Chip,
    .lists = {.fixedList = kSst25List.data()},
    .ops = kSST25VF010AOps,
    .builtIn = SpiBuiltIn,
};

}  // namespace

const FamilyFacts SST25VF010A_Facts{1, 3, kSST25VF010AKeys};

int32_t SST25VF010A_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SST25VF010A_State, kSST25VF010AFamily, op, buffer, arg, directives);
}
