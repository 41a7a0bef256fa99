// 25-series SPI flash in DIP8 at the socket's foot or in circuit: chip erase by
// the row's opcode, blank check, page write, verify, read and identification.
#include <span>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/memory_frame.h"
#include "modules/memory/spi_shared.h"
#include "shell/pictures.h"

namespace {

constexpr int kClearProtectionWaits = 20;
// Besides being the erase instruction, this value tells ACTRANS25_CheckId which identification a
// row uses.
constexpr uint8_t kAt25fChipErase = 0x62;

// A row's position is its number, so the nine rows run from 0 to 8, and 8 is also the upper number
// in ACTRANS25_Facts. An erase opcode of 0 makes ACTRANS25_Erase refuse the row.
constexpr SpiChipRow kACTRANS25Rows[] = {
    kSpiExitRow,
    SpiSocketRow("1: DIP8", "at25spi.bit", kSpiChipErase, kSpiDip8Mask),
    SpiSocketRow("2: DIP8", "at25spi.bit", kAt25fChipErase, kSpiDip8Mask),
    SpiSocketRow("x: DIP14", "at25spi.bit", 0, 0),
    kSpiEmptyRow,
    kSpiEmptyRow,
    kSpiEmptyRow,
    kSpiEmptyRow,
    SpiSocketRow("x: DIP8", "ac25dip8.bit", 0, 0),
};
constexpr size_t kACTRANS25RowCount = sizeof kACTRANS25Rows / sizeof kACTRANS25Rows[0];

// ACTRANS25_PowerUp reads this object directly: it is handed to the shared SPI routines as a
// function without parameters, so it cannot receive the state.
SpiState ACTRANS25_State;
SpiChipRow ACTRANS25_Table[kACTRANS25RowCount];

// Three address bytes reach 16 MiB.
constexpr DeviceKey kACTRANS25Keys[] = {SpiSizeKey(0x1000000), kSpiDelayKey, kSpiPageKey,
                                        kSpiEraseKey,          kSerialVccKey, kInCircuitKey};

const char* const kACTRANS25List[] = {"$Fonc:",    "21 Стир.",           "22 Пров.",          "23 Зпс. ", "24 Сверка",
                                      "$DisTool:", "20,25,29,26,30,31,", "$Radio1:01,Сверка", "Быстрая",  "Медленная",
                                      "$end"};

bool ACTRANS25_Choose(SpiState& s) { return ChooseSpiRow(s, ACTRANS25_Table, kACTRANS25Rows); }

void ACTRANS25_Init(SpiState& s) {
  const SpiChipRow* row = s.chip;
  SpiFrames();
  // In circuit the row's own bitstream and the package picture are not used, but its ground pin
  // still is.
  if (SpiInCircuit(s)) {
    LoadSpiInCircuit();
  } else {
    LoadFpgaBitstream(row->bitstream);
    ShowChipPins(8);
  }
  SetGndPin(row->gndPin);
  SetVccLevel(s.Key("vcc="));
  SetVppLevel(0);
}

ChipDescription ACTRANS25_Chip(const SpiState& s) { return SpiChipInfo(s, false); }

// VCC is taken off and a long wait queued before it is applied again, so a chip left powered by an
// earlier step also starts from power-off. The chip is deselected first, so it does not wake up
// selected. VCC is still on at return, and the operation that called this must end it.
void ACTRANS25_PowerUp() {
  SetControlLine(1);
  SetControlLine(2);
  SpiRelease();
  SetVccPin(0);
  PutCmd1(kCmdLongWait);
  SetVccPin(ACTRANS25_State.chip->vccPin);
  PutCmd1(0x1C);
}

// Writes 0x00 to the status register, which clears the block-protect bits that would make the chip
// ignore an erase. The register write starts when the chip is released, so the release must come
// before the waits. Completion is not polled; the fixed waits cover it.
void ACTRANS25_ClearProtection() {
  SpiInstruction(kSpiWriteEnable);
  SpiSelect();
  SpiOut(kSpiWriteStatus);
  SpiOut(0x00);
  SpiRelease();
  for (int i = 0; i < kClearProtectionWaits; ++i) PutCmd1(kCmdLongWait);
  FlushCommands();
}

// The AT25F parts (the row erasing by 0x62) answer their own RDID with two
// bytes; the others the JEDEC one with three.
bool ACTRANS25_CheckId(const SpiState& s) {
  // The choice follows the erase opcode, not the row number, so a new row erasing by 0x62 gets the
  // two-byte check as well.
  if (s.chip->eraseOpcode == kAt25fChipErase) return SpiCheckId(ACTRANS25_PowerUp, SpiIdBy::kProductId, 2);
  return SpiCheckId(ACTRANS25_PowerUp, SpiIdBy::kJedec, 3);
}

void ACTRANS25_Read(SpiState& s) { SpiReadChip(s, ACTRANS25_PowerUp); }

void ACTRANS25_Compare(SpiState& s, bool blank) {
  SpiCompareChip(s, blank, ACTRANS25_PowerUp, SpiCompareBy::kBlocks);
}

void ACTRANS25_Verify(SpiState& s) { ACTRANS25_Compare(s, false); }

void ACTRANS25_BlankCheck(SpiState& s) { ACTRANS25_Compare(s, true); }

// Nothing here erases or lifts protection. Programming flash only turns 1 bits into 0, so the chip
// has to be erased beforehand.
void ACTRANS25_Write(SpiState& s) {
  if (!ACTRANS25_CheckId(s)) return;
  // The identification ran its own power cycle, so the chip is started afresh before the first
  // page.
  ACTRANS25_PowerUp();
  if (!PowerStillGood()) return;
  const uint32_t size = s.lastAddress + 1;
  // The page size is also the step, so pag= must be above zero and match the chip's page: with
  // lastAddress 0x7FFFF and pag= 256 the loop programs 2048 pages.
  for (uint32_t page = 0; page < size; page += static_cast<uint32_t>(s.Key("pag="))) {
    ShowProgress(static_cast<int32_t>(page));
    if (!SpiProgramPage(s, page, SpiSendAddress3, true)) return;
  }
  FlushCommands();
  ShowProgress(-1);
  SetVccPin(0);
}

void ACTRANS25_Erase(SpiState& s) {
  // A row without an erase instruction has no erase to run.
  if (s.chip->eraseOpcode == 0) {
    FailNotSupported();
    return;
  }
  if (!ACTRANS25_CheckId(s)) return;
  ACTRANS25_PowerUp();
  // An erase on a dead supply would end in "done".
  if (!PowerStillGood()) return;
  // Protection is lifted only after the identification has matched, so a wrong chip's status
  // register is left alone.
  ACTRANS25_ClearProtection();
  PutCmd1(kCmdLongWait);
  SpiRelease();
  // The status write used up the earlier write enable, so the erase needs its own. Reading the
  // status in between does not cancel it.
  SpiInstruction(kSpiWriteEnable);
  SpiQueueStatus();
  SpiInstruction(s.chip->eraseOpcode);
  // One poll per 10 units of era=, plus one so that a value below 10 still polls and the division
  // below never has a zero divisor. For era= 2000 that is 201 polls, and with lastAddress 0x7FFFF
  // each one advances the progress by 2608.
  const uint32_t polls = static_cast<uint32_t>(s.Key("era=") / 10 + 1);
  if (!SpiWaitErase(polls, s.lastAddress / polls)) return;
  ShowProgress(-1);
  SpiRelease();
  SetVccPin(0);
}

// Asks with a different identification instruction from ACTRANS25_CheckId and takes four bytes
// whatever the row, so its result need not look like the bytes checked before an erase or write.
void ACTRANS25_ReadId(SpiState&) { SpiReadId(ACTRANS25_PowerUp, SpiIdBy::kReadId, 4); }

constexpr FamilyOp<SpiState> kACTRANS25Ops[] = {
    {kOpErase, ACTRANS25_Erase}, {kOpBlankCheck, ACTRANS25_BlankCheck},
    {kOpWrite, ACTRANS25_Write}, {kOpVerify, ACTRANS25_Verify},
    {kOpRead, ACTRANS25_Read},   {kOpReadId, ACTRANS25_ReadId},
};
constexpr Family<SpiState> kACTRANS25Family{
    .keys = kACTRANS25Keys,
    .choose = ACTRANS25_Choose,
    .setUp = ACTRANS25_Init,
    .chip = ACTRANS25_Chip,
    .lists = {.fixedList = kACTRANS25List},
    .ops = kACTRANS25Ops,
    .builtIn = SpiBuiltIn,
};

}  // namespace

const FamilyFacts ACTRANS25_Facts{1, 8, kACTRANS25Keys};

int32_t ACTRANS25_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ACTRANS25_State, kACTRANS25Family, op, buffer, arg, directives);
}
