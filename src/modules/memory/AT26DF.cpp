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

constexpr uint32_t kLargestChip = 0x1000000;

constexpr SpiChipRow kAT26DFRows[] = {
    kSpiExitRow,
    SpiSocketRow("1: DIP8", "", kSpiChipErase, kSpiDip8Mask),
    SpiSocketRow("2: DIP8", "", 0x62, kSpiDip8Mask),
    SpiSocketRow("x: DIP14", "", 0, 0),
};
constexpr size_t kAT26DFRowCount = sizeof kAT26DFRows / sizeof kAT26DFRows[0];

ModuleState AT26DF_State;
SpiChipRow AT26DF_Table[kAT26DFRowCount];
SpiWork AT26DF_Work;

const char* const kAT26DFList[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",           "23 Зпс. ",
                                   "24 Сверка", "$DisTool:", "20,25,29,26,30,31,", "$end"};

void AT26DF_FillChipTable(ModuleState&) {
  for (size_t k = 0; k < kAT26DFRowCount; ++k) AT26DF_Table[k] = kAT26DFRows[k];
  AT26DF_Work.rows = static_cast<int32_t>(kAT26DFRowCount);
}

void AT26DF_Init(ModuleState& s) {
  AT26DF_FillChipTable(s);
  SpiChipRow* row = SelectSpiRow(s, AT26DF_Work, AT26DF_Table, {kLargestChip, false, true});
  if (row == nullptr) return;
  SpiFrames();
  if (DeviceParam("isp=") != 0) {
    SelectSpiInCircuit(*row);
  } else {
    LoadFpgaBitstream("at25spi.bit");
    ShowChipPins(8);
  }
  SetGndPin(row->gndPin);
  SetVccLevel(DeviceParam("vcc="));
  SetVppLevel(0);
  SetPullUps(1);
}

int32_t AT26DF_Describe(ModuleState& s, int32_t* info, const char** directives) {
  return DescribeSpi(s, AT26DF_Work, info, directives, kAT26DFList, nullptr, false);
}

void AT26DF_PowerUp() {
  SetControlLine(2);
  SpiRelease();
  SetVccPin(0);
  PutCmd1(kCmdLongWait);
  SetVccPin(AT26DF_Work.row->vccPin);
}

// Status register 0: every sector unprotected.
void AT26DF_GlobalUnprotect() {
  SpiInstruction(kSpiWriteEnable);
  SpiSelect();
  SpiOut(kSpiWriteStatus);
  SpiOut(0x00);
  SpiRelease();
}

void AT26DF_Read(ModuleState& s) { SpiReadChip(s, AT26DF_PowerUp); }

void AT26DF_Compare(ModuleState& s, bool blank) {
  SpiCompareChip(s, blank, AT26DF_PowerUp, SpiCompareBy::kStream);
}

void AT26DF_Verify(ModuleState& s) { AT26DF_Compare(s, false); }

void AT26DF_BlankCheck(ModuleState& s) { AT26DF_Compare(s, true); }

void AT26DF_Write(ModuleState& s) {
  AT26DF_PowerUp();
  if (!PowerStillGood()) return;
  AT26DF_GlobalUnprotect();
  const uint32_t size = s.lastAddress + 1;
  for (uint32_t page = 0; page < size; page += static_cast<uint32_t>(AT26DF_Work.pag)) {
    ShowProgress(static_cast<int32_t>(page));
    if (!SpiProgramPage(s, AT26DF_Work, page, SpiSendAddress3, false)) return;
  }
  FlushCommands();
  ShowProgress(-1);
  SetVccPin(0);
}

void AT26DF_Erase(ModuleState& s) {
  AT26DF_PowerUp();
  if (!PowerStillGood()) return;
  AT26DF_GlobalUnprotect();
  SpiInstruction(kSpiWriteEnable);
  SpiQueueStatus();
  SpiInstruction(kSpiChipErase);
  const uint32_t polls = static_cast<uint32_t>(AT26DF_Work.era / 10 + 1);
  if (!SpiWaitErase(polls, s.lastAddress / polls)) return;
  ShowProgress(-1);
  SetVccPin(0);
}

void AT26DF_ReadId(ModuleState&) {
  AT26DF_PowerUp();
  SpiSelect();
  SpiOut(kSpiJedecId);
  SpiIn(4);
  ReadReply64(ReplyBuffer);
  SpiRelease();
  SetVccPin(0);
  SpiLogId(4);
}

constexpr FamilyOp kAT26DFOps[] = {
    {kOpErase, AT26DF_Erase}, {kOpBlankCheck, AT26DF_BlankCheck}, {kOpWrite, AT26DF_Write}, {kOpVerify, AT26DF_Verify},
    {kOpRead, AT26DF_Read},   {kOpReadId, AT26DF_ReadId},
};
constexpr FamilyHandlers kAT26DFFamily{AT26DF_Init, AT26DF_Describe, kAT26DFOps};

const char* const kAT26DFKeys[] = {"len=", "dly=", "pag=", "era=", "vcc=", "isp="};

}  // namespace

const FamilyFacts AT26DF_Facts{1, 3, kAT26DFKeys};

int32_t AT26DF_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT26DF_State, kAT26DFFamily, op, buffer, arg, directives);
}
