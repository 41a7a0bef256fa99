// 25-series SPI flash in DIP8 at the socket's foot or in circuit: chip erase by
// the row's opcode, blank check, page write, verify, read and identification.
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

constexpr uint32_t kLargestChip = 0x1000000;  // three address bytes
constexpr int kClearProtectionWaits = 20;

constexpr SpiChipRow kACTRANS25Rows[] = {
    kSpiExitRow,
    SpiSocketRow("1: DIP8", "at25spi.bit", kSpiChipErase, kSpiDip8Mask),
    SpiSocketRow("2: DIP8", "at25spi.bit", 0x62, kSpiDip8Mask),
    SpiSocketRow("x: DIP14", "at25spi.bit", 0, 0),
    kSpiEmptyRow,
    kSpiEmptyRow,
    kSpiEmptyRow,
    kSpiEmptyRow,
    SpiSocketRow("x: DIP8", "ac25dip8.bit", 0, 0),
};
constexpr size_t kACTRANS25RowCount = sizeof kACTRANS25Rows / sizeof kACTRANS25Rows[0];

ModuleState ACTRANS25_State;
SpiChipRow ACTRANS25_Table[kACTRANS25RowCount];
SpiWork ACTRANS25_Work;

const char* const kACTRANS25List[] = {"$Fonc:",    "21 Стир.",           "22 Пров.",          "23 Зпс. ", "24 Сверка",
                                      "$DisTool:", "20,25,29,26,30,31,", "$Radio1:00,Сверка", "Быстрая",  "Медленная",
                                      "$end"};

void ACTRANS25_FillChipTable(ModuleState&) {
  for (size_t k = 0; k < kACTRANS25RowCount; ++k) ACTRANS25_Table[k] = kACTRANS25Rows[k];
  ACTRANS25_Work.rows = 8;
}

void ACTRANS25_Init(ModuleState& s) {
  ACTRANS25_FillChipTable(s);
  SpiChipRow* row = SelectSpiRow(s, ACTRANS25_Work, ACTRANS25_Table, {kLargestChip, false, true});
  if (row == nullptr) return;
  SpiFrames();
  if (DeviceParam("isp=") != 0) {
    SelectSpiInCircuit(*row);
  } else {
    LoadFpgaBitstream(row->bitstream);
    ShowChipPins(8);
  }
  SetGndPin(row->gndPin);
  SetVccLevel(DeviceParam("vcc="));
  SetVppLevel(0);
}

int32_t ACTRANS25_Describe(ModuleState& s, int32_t* info, const char** directives) {
  return DescribeSpi(s, ACTRANS25_Work, info, directives, kACTRANS25List, nullptr, false);
}

void ACTRANS25_PowerUp() {
  SetControlLine(1);
  SetControlLine(2);
  SpiRelease();
  SetVccPin(0);
  PutCmd1(kCmdLongWait);
  SetVccPin(ACTRANS25_Work.row->vccPin);
  PutCmd1(0x1C);
}

void ACTRANS25_ClearProtection() {
  SpiInstruction(kSpiWriteEnable);
  SpiSelect();
  SpiOut(kSpiWriteStatus);
  SpiOut(0x00);
  SpiRelease();
  for (int i = 0; i < kClearProtectionWaits; ++i) PutCmd1(kCmdLongWait);
  FlushCommands();
}

void ACTRANS25_Read(ModuleState& s) { SpiReadChip(s, ACTRANS25_PowerUp); }

void ACTRANS25_Compare(ModuleState& s, bool blank) {
  SpiCompareChip(s, blank, ACTRANS25_PowerUp, SpiCompareBy::kBlocks);
}

void ACTRANS25_Verify(ModuleState& s) { ACTRANS25_Compare(s, false); }

void ACTRANS25_BlankCheck(ModuleState& s) { ACTRANS25_Compare(s, true); }

void ACTRANS25_Write(ModuleState& s) {
  ACTRANS25_PowerUp();
  if (!PowerStillGood()) return;
  const uint32_t size = s.lastAddress + 1;
  for (uint32_t page = 0; page < size; page += static_cast<uint32_t>(ACTRANS25_Work.pag)) {
    ShowProgress(static_cast<int32_t>(page));
    if (!SpiProgramPage(s, ACTRANS25_Work, page, SpiSendAddress3, true)) return;
  }
  FlushCommands();
  ShowProgress(-1);
  SetVccPin(0);
}

void ACTRANS25_Erase(ModuleState& s) {
  ACTRANS25_PowerUp();
  // An erase on a dead supply would end in "done".
  if (!PowerStillGood()) return;
  ACTRANS25_ClearProtection();
  PutCmd1(kCmdLongWait);
  SpiRelease();
  SpiInstruction(kSpiWriteEnable);
  SpiQueueStatus();
  SpiInstruction(ACTRANS25_Work.row->eraseOpcode);
  const uint32_t polls = static_cast<uint32_t>(ACTRANS25_Work.era / 10 + 1);
  if (!SpiWaitErase(polls, s.lastAddress / polls)) return;
  ShowProgress(-1);
  SpiRelease();
  SetVccPin(0);
}

void ACTRANS25_ReadId(ModuleState&) {
  ACTRANS25_PowerUp();
  SpiSelect();
  SpiSendAddress3(kSpiReadId, 0);
  SpiIn(4);
  ReadReply64(ReplyBuffer);
  SpiRelease();
  SetVccPin(0);
  SpiLogId(4);
}

constexpr FamilyOp kACTRANS25Ops[] = {
    {kOpErase, ACTRANS25_Erase}, {kOpBlankCheck, ACTRANS25_BlankCheck},
    {kOpWrite, ACTRANS25_Write}, {kOpVerify, ACTRANS25_Verify},
    {kOpRead, ACTRANS25_Read},   {kOpReadId, ACTRANS25_ReadId},
};
constexpr FamilyHandlers kACTRANS25Family{ACTRANS25_Init, ACTRANS25_Describe, kACTRANS25Ops};

const char* const kACTRANS25Keys[] = {"len=", "dly=", "pag=", "era=", "vcc=", "isp="};

}  // namespace

const FamilyFacts ACTRANS25_Facts{1, 8, kACTRANS25Keys};

int32_t ACTRANS25_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ACTRANS25_State, kACTRANS25Family, op, buffer, arg, directives);
}
