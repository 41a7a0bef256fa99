// AT26DF-type SPI flash with sectors protected at power-up, in DIP8 or in
// circuit: global unprotect, chip erase, blank check, page write, verify, read
// and the JEDEC identification.
#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/memory_frame.h"
#include "modules/memory/spi_dip8.h"

namespace {

// Fits the shared SPI DIP8 routines to one flash family. AT26DF_Entry hands each operation to
// RunFamilyEntry together with the single static state and the family record, which ties the keys,
// row choice, set-up and operation codes to the functions here. Write and erase first go through
// SpiDip8Open with kChip and do nothing more if it fails; read, compare and identification pass on
// the power-up function instead. That function takes no argument, so it finds the chosen chip
// through the file's static state.
SpiState AT26DF_State;
SpiChipRow AT26DF_Table[kSpiDip8RowCount];

constexpr DeviceKey kAT26DFKeys[] = {SpiSizeKey(0x1000000), kSpiDelayKey, kSpiPageKey,
                                     kSpiEraseKey,          kSerialVccKey, kInCircuitKey};

constexpr auto kAT26DFList = JoinLists(kSpiDip8ListHead, {"$end"});

bool AT26DF_Choose(SpiState& s) { return ChooseSpiRow(s, AT26DF_Table, kSpiDip8Rows); }

void AT26DF_Init(SpiState& s) { SetUpSpiDip8(s, true); }

ChipDescription AT26DF_Chip(const SpiState& s) { return SpiChipInfo(s, false); }

void AT26DF_PowerUp() { SpiDip8PowerUp(AT26DF_State); }

// Opening writes status register 0: every sector unprotected (global unprotect).
constexpr SpiDip8Chip kChip{AT26DF_PowerUp, SpiIdBy::kJedec, 3, kSpiWriteEnable, false};

void AT26DF_Read(SpiState& s) { SpiReadChip(s, AT26DF_PowerUp); }

void AT26DF_Compare(SpiState& s, bool blank) {
  SpiCompareChip(s, blank, AT26DF_PowerUp, SpiCompareBy::kStream);
}

void AT26DF_Verify(SpiState& s) { AT26DF_Compare(s, false); }

void AT26DF_BlankCheck(SpiState& s) { AT26DF_Compare(s, true); }

void AT26DF_Write(SpiState& s) {
  if (!SpiDip8Open(kChip)) return;
  const uint32_t size = s.lastAddress + 1;
  // The step is the pag= value, which must not be zero or the loop would never end. With 256 and a
  // 1024-byte chip the pages start at 0, 256, 512 and 768.
  for (uint32_t page = 0; page < size; page += static_cast<uint32_t>(s.Key("pag="))) {
    ShowProgress(static_cast<int32_t>(page));
    // The first page that fails ends the write, leaving the pages after it unprogrammed.
    if (!SpiProgramPage(s, page, SpiSendAddress3, false)) return;
  }
  FlushCommands();
  ShowProgress(-1);
  SetVccPin(0);
}

void AT26DF_Erase(SpiState& s) {
  // Integer division drops the remainder and the added 1 keeps the result above zero: era=5 gives
  // 1, era=95 gives 10.
  if (SpiDip8Open(kChip)) SpiDip8EraseChip(s, kSpiChipErase, static_cast<uint32_t>(s.Key("era=") / 10 + 1));
}

void AT26DF_ReadId(SpiState&) { SpiReadId(AT26DF_PowerUp, SpiIdBy::kJedec, 4); }

constexpr FamilyOp<SpiState> kAT26DFOps[] = {
    {kOpErase, AT26DF_Erase}, {kOpBlankCheck, AT26DF_BlankCheck}, {kOpWrite, AT26DF_Write}, {kOpVerify, AT26DF_Verify},
    {kOpRead, AT26DF_Read},   {kOpReadId, AT26DF_ReadId},
};
constexpr Family<SpiState> kAT26DFFamily{
    .keys = kAT26DFKeys,
    .choose = AT26DF_Choose,
    .setUp = AT26DF_Init,
    .chip = AT26DF_Chip,
    .lists = {.fixedList = kAT26DFList.data()},
    .ops = kAT26DFOps,
    .builtIn = SpiBuiltIn,
};

}  // namespace

const FamilyFacts AT26DF_Facts{1, 3, kAT26DFKeys};

int32_t AT26DF_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT26DF_State, kAT26DFFamily, op, buffer, arg, directives);
}
