// SST25-type SPI flash programmed two bytes at a time by auto-address increment
// (0xAD), in DIP8 or in circuit: chip erase, blank check, write, verify, read and
// the JEDEC identification.
#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/memory_frame.h"
#include "modules/memory/spi_dip8.h"

namespace {

constexpr uint8_t kWordProgram = 0xAD;
constexpr uint8_t kProtectBits = 0x3C;  // BP0..BP3

SpiState SST25B_State;
SpiChipRow SST25B_Table[kSpiDip8RowCount];

constexpr DeviceKey kSST25BKeys[] = {SpiSizeKey(0x1000000), kSpiEraseKey, kSerialVccKey, kInCircuitKey};

// The chip is programmed a word at a time: its size must be even.
bool SST25B_Choose(SpiState& s) {
  if (!ChooseSpiRow(s, SST25B_Table, kSpiDip8Rows)) return false;
  if (s.Key("len=") % 2 == 0) return true;
  return Refuse(s, KeyRefusal("len=", s.Key("len="), "нечётный", "奇数"));
}

void SST25B_Init(SpiState& s) { SetUpSpiDip8(s, false); }

ChipDescription SST25B_Chip(const SpiState& s) { return SpiChipInfo(s, true); }

void SST25B_PowerUp() { SpiDip8PowerUp(SST25B_State); }

constexpr SpiDip8Chip kChip{SST25B_PowerUp, SpiIdBy::kJedec, 3, kSpiWriteEnable, true};

void SST25B_Read(SpiState& s) { SpiReadChip(s, SST25B_PowerUp); }

void SST25B_Compare(SpiState& s, bool blank) {
  SpiCompareChip(s, blank, SST25B_PowerUp, SpiCompareBy::kBlocks);
}

void SST25B_Verify(SpiState& s) { SST25B_Compare(s, false); }

void SST25B_BlankCheck(SpiState& s) { SST25B_Compare(s, true); }

// Two bytes per instruction from address 0; switching VCC off ends the sequence.
// No page check follows an auto-increment write: the whole chip is read back.
void SST25B_Write(SpiState& s) {
  if (!SpiDip8Open(kChip)) return;
  SstAutoIncrementWrite(s, {kWordProgram, 2, kCmdWait19, kProtectBits, false});
  if (ErrorFlag == 0) SpiCompareChip(s, false, SST25B_PowerUp, SpiCompareBy::kStream);
}

void SST25B_Erase(SpiState& s) {
  if (SpiDip8Open(kChip)) SpiDip8EraseChip(s, kSpiChipErase, static_cast<uint32_t>(s.Key("era=") / 10 + 1));
}

void SST25B_ReadId(SpiState&) { SpiReadId(SST25B_PowerUp, SpiIdBy::kJedec, 4); }

constexpr FamilyOp<SpiState> kSST25BOps[] = {
    {kOpErase, SST25B_Erase}, {kOpBlankCheck, SST25B_BlankCheck}, {kOpWrite, SST25B_Write}, {kOpVerify, SST25B_Verify},
    {kOpRead, SST25B_Read},   {kOpReadId, SST25B_ReadId},
};
constexpr Family<SpiState> kSST25BFamily{
    .keys = kSST25BKeys,
    .choose = SST25B_Choose,
    .setUp = SST25B_Init,
    .chip = SST25B_Chip,
    .lists = {.fixedList = kSst25List.data()},
    .ops = kSST25BOps,
    .builtIn = SpiBuiltIn,
};

}  // namespace

const FamilyFacts SST25B_Facts{1, 3, kSST25BKeys};

int32_t SST25B_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SST25B_State, kSST25BFamily, op, buffer, arg, directives);
}
