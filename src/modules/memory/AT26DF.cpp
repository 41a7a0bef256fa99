// AT26DF-type SPI flash with sectors protected at power-up, in DIP8 or in
// circuit: global unprotect, chip erase, blank check, page write, verify, read
// and the JEDEC identification.
#include <span>

#include "catalogue/contract.h"
#include "catalogue/device_list.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/memory_frame.h"
#include "modules/memory/spi_shared.h"
#include "shell/pictures.h"
#include "shell/ui_services.h"

namespace {


constexpr SpiChipRow kAT26DFRows[] = {
    kSpiExitRow,
    SpiSocketRow("1: DIP8", "", kSpiChipErase, kSpiDip8Mask),
    SpiSocketRow("2: DIP8", "", 0x62, kSpiDip8Mask),
    SpiSocketRow("x: DIP14", "", 0, 0),
};
constexpr size_t kAT26DFRowCount = sizeof kAT26DFRows / sizeof kAT26DFRows[0];

SpiState AT26DF_State;
SpiChipRow AT26DF_Table[kAT26DFRowCount];

constexpr DeviceKey kAT26DFKeys[] = {SpiSizeKey(0x1000000), kSpiDelayKey, kSpiPageKey,
                                     kSpiEraseKey,          kSerialVccKey, kInCircuitKey};

const char* const kAT26DFList[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",           "23 Зпс. ",
                                   "24 Сверка", "$DisTool:", "20,25,29,26,30,31,", "$end"};

bool AT26DF_Choose(SpiState& s) { return ChooseSpiRow(s, AT26DF_Table, kAT26DFRows); }

void AT26DF_Init(SpiState& s) {
  const SpiChipRow* row = s.chip;
  SpiFrames();
  if (SpiInCircuit(s)) {
    LoadSpiInCircuit();
  } else {
    LoadFpgaBitstream("at25spi.bit");
    ShowChipPins(8);
  }
  SetGndPin(row->gndPin);
  SetVccLevel(s.Key("vcc="));
  SetVppLevel(0);
  SetPullUps(1);
}

ChipDescription AT26DF_Chip(const SpiState& s) { return SpiChipInfo(s, false); }

void AT26DF_PowerUp() {
  SetControlLine(2);
  SpiRelease();
  SetVccPin(0);
  PutCmd1(kCmdLongWait);
  SetVccPin(AT26DF_State.chip->vccPin);
}

// Status register 0: every sector unprotected.
void AT26DF_GlobalUnprotect() {
  SpiInstruction(kSpiWriteEnable);
  SpiSelect();
  SpiOut(kSpiWriteStatus);
  SpiOut(0x00);
  SpiRelease();
}

void AT26DF_Read(SpiState& s) { SpiReadChip(s, AT26DF_PowerUp); }

void AT26DF_Compare(SpiState& s, bool blank) {
  SpiCompareChip(s, blank, AT26DF_PowerUp, SpiCompareBy::kStream);
}

void AT26DF_Verify(SpiState& s) { AT26DF_Compare(s, false); }

void AT26DF_BlankCheck(SpiState& s) { AT26DF_Compare(s, true); }

void AT26DF_Write(SpiState& s) {
  if (!SpiCheckId(AT26DF_PowerUp, SpiIdBy::kJedec, 3)) return;
  AT26DF_PowerUp();
  if (!PowerStillGood()) return;
  AT26DF_GlobalUnprotect();
  const uint32_t size = s.lastAddress + 1;
  for (uint32_t page = 0; page < size; page += static_cast<uint32_t>(s.Key("pag="))) {
    ShowProgress(static_cast<int32_t>(page));
    if (!SpiProgramPage(s, page, SpiSendAddress3, false)) return;
  }
  FlushCommands();
  ShowProgress(-1);
  SetVccPin(0);
}

void AT26DF_Erase(SpiState& s) {
  if (!SpiCheckId(AT26DF_PowerUp, SpiIdBy::kJedec, 3)) return;
  AT26DF_PowerUp();
  if (!PowerStillGood()) return;
  AT26DF_GlobalUnprotect();
  SpiInstruction(kSpiWriteEnable);
  SpiQueueStatus();
  SpiInstruction(kSpiChipErase);
  const uint32_t polls = static_cast<uint32_t>(s.Key("era=") / 10 + 1);
  if (!SpiWaitErase(polls, s.lastAddress / polls)) return;
  ShowProgress(-1);
  SetVccPin(0);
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
    .lists = {.fixedList = kAT26DFList},
    .ops = kAT26DFOps,
};

}  // namespace

const FamilyFacts AT26DF_Facts{1, 3, kAT26DFKeys};

int32_t AT26DF_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT26DF_State, kAT26DFFamily, op, buffer, arg, directives);
}
