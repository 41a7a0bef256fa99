// SST25-type SPI flash programmed two bytes at a time by auto-address increment
// (0xAD), in DIP8 or in circuit: chip erase, blank check, write, verify, read and
// the JEDEC identification.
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
#include "shell/ui_services.h"

namespace {

constexpr uint8_t kWordProgram = 0xAD;
constexpr uint8_t kProtectBits = 0x3C;  // BP0..BP3
constexpr uint32_t kFlushEvery = 256;

constexpr SpiChipRow kSST25BRows[] = {
    kSpiExitRow,
    SpiSocketRow("1: DIP8", "", kSpiChipErase, kSpiDip8Mask),
    SpiSocketRow("2: DIP8", "", 0x62, kSpiDip8Mask),
    SpiSocketRow("x: DIP14", "", 0, 0),
};
constexpr size_t kSST25BRowCount = sizeof kSST25BRows / sizeof kSST25BRows[0];

SpiState SST25B_State;
SpiChipRow SST25B_Table[kSST25BRowCount];

constexpr DeviceKey kSST25BKeys[] = {SpiSizeKey(0x1000000), kSpiEraseKey, kSerialVccKey, kInCircuitKey};

const char* const kSST25BList[] = {"$Fonc:",    "21 Стир.",           "22 Пров.",          "23 Зпс. ", "24 Сверка",
                                   "$DisTool:", "20,25,29,26,30,31,", "$Radio1:01,Сверка", "Быстрая",  "Медленная",
                                   "$end"};

// The chip is programmed a word at a time: its size must be even.
bool SST25B_Choose(SpiState& s) {
  if (!ChooseSpiRow(s, SST25B_Table, kSST25BRows)) return false;
  if (s.Key("len=") % 2 == 0) return true;
  return Refuse(s, KeyRefusal("len=", s.Key("len="), "нечётный", "奇数"));
}

void SST25B_Init(SpiState& s) {
  const SpiChipRow* row = s.chip;
  SpiFrames();
  if (SpiInCircuit(s)) {
    LoadSpiInCircuit();
  } else {
    LoadFpgaBitstream("at25spi.bit");
  }
  SetGndPin(row->gndPin);
  SetVccLevel(s.Key("vcc="));
  SetVppLevel(0);
  SetPullUps(1);
}

ChipDescription SST25B_Chip(const SpiState& s) { return SpiChipInfo(s, true); }

void SST25B_PowerUp() {
  SetControlLine(2);
  SpiRelease();
  SetVccPin(0);
  PutCmd1(kCmdLongWait);
  SetVccPin(SST25B_State.chip->vccPin);
}

void SST25B_WriteStatus(uint8_t value) {
  SpiInstruction(kSpiWriteEnable);
  SpiSelect();
  SpiOut(kSpiWriteStatus);
  SpiOut(value);
  SpiRelease();
  PutCmd1(kCmdLongWait);
}

void SST25B_Read(SpiState& s) { SpiReadChip(s, SST25B_PowerUp); }

void SST25B_Compare(SpiState& s, bool blank) {
  SpiCompareChip(s, blank, SST25B_PowerUp, SpiCompareBy::kBlocks);
}

void SST25B_Verify(SpiState& s) { SST25B_Compare(s, false); }

void SST25B_BlankCheck(SpiState& s) { SST25B_Compare(s, true); }

// Two bytes per instruction from address 0; switching VCC off ends the sequence.
void SST25B_Write(SpiState& s) {
  if (!SpiCheckId(SST25B_PowerUp, SpiIdBy::kJedec, 3)) return;
  SST25B_PowerUp();
  if (!PowerStillGood()) return;
  SST25B_WriteStatus(0x00);
  SpiInstruction(kSpiWriteEnable);
  if (!SpiReadyToProgram(kProtectBits)) return;
  const uint8_t* data = s.buffer;
  SpiSelect();
  SpiSendAddress3(kWordProgram, 0);
  SpiOut(data[0]);
  SpiOut(data[1]);
  SpiRelease();
  PutCmd1(kCmdWait19);
  for (uint32_t i = 2; i < s.lastAddress; i += 2) {
    if (i % kFlushEvery == 0) {
      ShowProgress(static_cast<int32_t>(i));
      FlushCommands();
    }
    SpiSelect();
    SpiOut(kWordProgram);
    SpiOut(data[i]);
    SpiOut(data[i + 1]);
    SpiRelease();
    PutCmd1(0x00);
    PutCmd1(0x00);
  }
  FlushCommands();
  ShowProgress(-1);
  SetVccPin(0);
}

void SST25B_Erase(SpiState& s) {
  if (!SpiCheckId(SST25B_PowerUp, SpiIdBy::kJedec, 3)) return;
  SST25B_PowerUp();
  if (!PowerStillGood()) return;
  SST25B_WriteStatus(0x00);
  SpiInstruction(kSpiWriteEnable);
  SpiQueueStatus();
  SpiInstruction(kSpiChipErase);
  const uint32_t polls = static_cast<uint32_t>(s.Key("era=") / 10 + 1);
  if (!SpiWaitErase(polls, s.lastAddress / polls)) return;
  ShowProgress(-1);
  SetVccPin(0);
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
    .lists = {.fixedList = kSST25BList},
    .ops = kSST25BOps,
};

}  // namespace

const FamilyFacts SST25B_Facts{1, 3, kSST25BKeys};

int32_t SST25B_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SST25B_State, kSST25BFamily, op, buffer, arg, directives);
}
