// SST25VF010A-type SPI flash programmed one byte at a time by auto-address
// increment (0xAF), its status written after EWSR, in DIP8 or in circuit: chip
// erase, blank check, write, verify, read and identification.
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

constexpr uint8_t kByteProgram = 0xAF;
constexpr uint8_t kProtectBits = 0x0C;  // BP0, BP1
constexpr uint32_t kFlushEvery = 256;
constexpr uint32_t kErasePolls = 200;

constexpr SpiChipRow kSST25VF010ARows[] = {
    kSpiExitRow,
    SpiSocketRow("1: DIP8", "", kSpiChipErase, kSpiDip8Mask),
    SpiSocketRow("2: DIP8", "", 0x62, kSpiDip8Mask),
    SpiSocketRow("x: DIP14", "", 0, 0),
};
constexpr size_t kSST25VF010ARowCount = sizeof kSST25VF010ARows / sizeof kSST25VF010ARows[0];

SpiState SST25VF010A_State;
SpiChipRow SST25VF010A_Table[kSST25VF010ARowCount];

constexpr DeviceKey kSST25VF010AKeys[] = {SpiSizeKey(0x1000000), kSerialVccKey, kInCircuitKey};

const char* const kSST25VF010AList[] = {"$Fonc:",    "21 Стир.",           "22 Пров.",          "23 Зпс. ", "24 Сверка",
                                        "$DisTool:", "20,25,29,26,30,31,", "$Radio1:01,Сверка", "Быстрая",  "Медленная",
                                        "$end"};

bool SST25VF010A_Choose(SpiState& s) { return ChooseSpiRow(s, SST25VF010A_Table, kSST25VF010ARows); }

void SST25VF010A_Init(SpiState& s) {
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
  ShowChipByCode(row->vccPin);
}

ChipDescription SST25VF010A_Chip(const SpiState& s) { return SpiChipInfo(s, true); }

void SST25VF010A_PowerUp() {
  SetControlLine(2);
  SpiRelease();
  SetVccPin(0);
  PutCmd1(kCmdLongWait);
  SetVccPin(SST25VF010A_State.chip->vccPin);
  PutCmd1(kCmdLongWait);
}

void SST25VF010A_WriteStatus(uint8_t value) {
  SpiInstruction(kSpiEnableStatusWrite);
  SpiSelect();
  SpiOut(kSpiWriteStatus);
  SpiOut(value);
  SpiRelease();
  PutCmd1(kCmdLongWait);
}

void SST25VF010A_Read(SpiState& s) { SpiReadChip(s, SST25VF010A_PowerUp); }

void SST25VF010A_Compare(SpiState& s, bool blank) {
  SpiCompareChip(s, blank, SST25VF010A_PowerUp, SpiCompareBy::kBlocks);
}

void SST25VF010A_Verify(SpiState& s) { SST25VF010A_Compare(s, false); }

void SST25VF010A_BlankCheck(SpiState& s) { SST25VF010A_Compare(s, true); }

// One byte per instruction from address 0, ended by write disable.
void SST25VF010A_Write(SpiState& s) {
  if (!SpiCheckId(SST25VF010A_PowerUp, SpiIdBy::kReadId, 2)) return;
  SST25VF010A_PowerUp();
  if (!PowerStillGood()) return;
  SST25VF010A_WriteStatus(0x00);
  SpiInstruction(kSpiWriteEnable);
  if (!SpiReadyToProgram(kProtectBits)) return;
  const uint8_t* data = s.buffer;
  SpiSelect();
  SpiSendAddress3(kByteProgram, 0);
  SpiOut(data[0]);
  SpiRelease();
  PutCmd1(0x1D);
  for (uint32_t i = 1; i <= s.lastAddress; ++i) {
    if (i % kFlushEvery == 0) {
      ShowProgress(static_cast<int32_t>(i));
      FlushCommands();
    }
    SpiSelect();
    SpiOut(kByteProgram);
    SpiOut(data[i]);
    SpiRelease();
    PutCmd1(0x00);
    PutCmd1(0x00);
  }
  SpiInstruction(kSpiWriteDisable);
  FlushCommands();
  ShowProgress(-1);
  SetVccPin(0);
}

void SST25VF010A_Erase(SpiState& s) {
  if (!SpiCheckId(SST25VF010A_PowerUp, SpiIdBy::kReadId, 2)) return;
  SST25VF010A_PowerUp();
  if (!PowerStillGood()) return;
  SST25VF010A_WriteStatus(0x00);
  SpiInstruction(kSpiWriteEnable);
  SpiQueueStatus();
  SpiInstruction(kSpiChipErase60);
  if (!SpiWaitErase(kErasePolls, s.lastAddress / kErasePolls)) return;
  ShowProgress(-1);
  SetVccPin(0);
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
    .lists = {.fixedList = kSST25VF010AList},
    .ops = kSST25VF010AOps,
};

}  // namespace

const FamilyFacts SST25VF010A_Facts{1, 3, kSST25VF010AKeys};

int32_t SST25VF010A_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SST25VF010A_State, kSST25VF010AFamily, op, buffer, arg, directives);
}
