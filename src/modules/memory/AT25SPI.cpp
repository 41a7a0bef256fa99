// AT25-type SPI EEPROMs in DIP8: page write, verify, read, the status register
// (block protection BP0, BP1 and WPEN in the configuration grid) and unprotect.
// One, one plus address bit 8 in the opcode, or two address bytes by size.
#include <cstdio>
#include <span>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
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

constexpr uint8_t kAddressBit8 = 0x08;
// Status bits a status write keeps: BP0, BP1, WPEN.
constexpr uint8_t kWritableStatus = 0x8C;

constexpr SpiChipRow kAT25SPIRows[] = {
    kSpiExitRow,
    SpiSocketRow("1: DIP8", "", 0, kSpiDip8Mask),
    SpiSocketRow("2: DIP14", "", 0, 0),
};
constexpr size_t kAT25SPIRowCount = sizeof kAT25SPIRows / sizeof kAT25SPIRows[0];

SpiState AT25SPI_State;
SpiChipRow AT25SPI_Table[kAT25SPIRowCount];

// Two address bytes reach 64 KiB; cfg= the status-register grid.
constexpr DeviceKey kAT25SPIKeys[] = {SpiSizeKey(0x10000), kSpiDelayKey, kSpiPageKey, kSerialVccKey, kOneGridSetKey};

// The status write sets the block protection: it comes after verify.
const char* const kAT25SPIList[] = {"$Fonc:",         "20 Сн.Защиту", "23 Зпс. ",           "24 Сверка",
                                    "25 Зпс.Конфиг.", "$DisTool:",    "21,22,26,28,30,31,", "$end"};

const char* const kAT25SPIConfigSets[] = {"0: (只有一种类型)", "n=BP0,l=1,a=0,b=2", "n=BP1,l=1,a=0,b=3",
                                          "n=WPEN,l=1,a=0,b=7", "$end"};

bool AT25SPI_Choose(SpiState& s) { return ChooseSpiRow(s, AT25SPI_Table, kAT25SPIRows); }

void AT25SPI_Init(SpiState& s) {
  const SpiChipRow* row = s.chip;
  SpiFrames();
  LoadFpgaBitstream("at25spi.bit");
  ShowChipPins(8);
  SetGndPin(row->gndPin);
  SetVccLevel(s.Key("vcc="));
  SetVppLevel(0);
}

ChipDescription AT25SPI_Chip(const SpiState& s) { return SpiChipInfo(s, false); }

// Up to 256 bytes one address byte; up to 512 address bit 8 goes in the opcode;
// above, two address bytes.
void AT25SPI_SendAddress(uint8_t opcode, uint32_t address) {
  const uint32_t size = AT25SPI_State.lastAddress + 1;
  if (size <= 256) {
    SpiOut(opcode);
  } else if (size <= 512) {
    SpiOut(address & 0x100 ? opcode | kAddressBit8 : opcode);
  } else {
    SpiOut(opcode);
    SpiOut(static_cast<uint8_t>(address >> 8));
  }
  SpiOut(static_cast<uint8_t>(address));
}

void AT25SPI_PowerUp() {
  SetControlLine(2);
  SpiRelease();
  SetVccPin(0);
  PutCmd1(kCmdLongWait);
  SetVccPin(AT25SPI_State.chip->vccPin);
}

void AT25SPI_Read(SpiState& s) { SpiReadChip(s, AT25SPI_PowerUp, AT25SPI_SendAddress); }

void AT25SPI_Verify(SpiState& s) {
  SpiCompareChip(s, false, AT25SPI_PowerUp, SpiCompareBy::kStream, AT25SPI_SendAddress);
}

void AT25SPI_Write(SpiState& s) {
  AT25SPI_PowerUp();
  if (!PowerStillGood()) return;
  const uint32_t size = s.lastAddress + 1;
  for (uint32_t page = 0; page < size; page += static_cast<uint32_t>(s.Key("pag="))) {
    ShowProgress(static_cast<int32_t>(page));
    if (!SpiProgramPage(s, page, AT25SPI_SendAddress, false)) return;
  }
  FlushCommands();
  ShowProgress(-1);
  SetVccPin(0);
}

// The status write takes a write cycle: the chip is given up to dly + 2 short
// waits after the long one, and the kept bits must read back as written.
void AT25SPI_StoreStatus(uint8_t value) {
  SpiInstruction(kSpiWriteEnable);
  SpiSelect();
  SpiOut(kSpiWriteStatus);
  SpiOut(value);
  SpiRelease();
  PutCmd1(kCmdLongWait);
  uint8_t status = SpiStatusByte();
  for (int32_t i = 0; i < AT25SPI_State.Key("dly=") + 2 && (status & kSpiBusy); ++i) {
    PutCmd1(kCmdShortWait);
    status = SpiStatusByte();
  }
  if ((status & kSpiBusy) || (status & kWritableStatus) != (value & kWritableStatus)) {
    LogLine((status & kSpiBusy) ? kMemChipStillBusy : kSpiRefused);
    SpiFail(0, status);
    return;
  }
  SetVccPin(0);
}

void AT25SPI_ReadStatus(SpiState& s) {
  AT25SPI_PowerUp();
  if (!PowerStillGood()) return;
  SpiSelect();
  SpiOut(kSpiReadStatus);
  SpiIn(1);
  const uint8_t status = ReadReply64(ReplyBuffer);
  SpiRelease();
  SetVccPin(0);
  char text[16];
  std::snprintf(text, sizeof text, "Status=%02x", status);
  LogLine(text);
  s.arg[0] = status;
}

void AT25SPI_WriteStatus(SpiState& s) {
  AT25SPI_PowerUp();
  if (!PowerStillGood()) return;
  AT25SPI_StoreStatus(static_cast<uint8_t>(s.arg[0]));
}

void AT25SPI_Unprotect(SpiState&) {
  AT25SPI_PowerUp();
  if (!PowerStillGood()) return;
  AT25SPI_StoreStatus(0x00);
}

constexpr FamilyOp<SpiState> kAT25SPIOps[] = {
    {kOpUnprotect, AT25SPI_Unprotect},     {kOpWrite, AT25SPI_Write}, {kOpVerify, AT25SPI_Verify},
    {kOpWriteConfig, AT25SPI_WriteStatus}, {kOpRead, AT25SPI_Read},   {kOpReadConfig, AT25SPI_ReadStatus},
};
constexpr Family<SpiState> kAT25SPIFamily{
    .keys = kAT25SPIKeys,
    .choose = AT25SPI_Choose,
    .setUp = AT25SPI_Init,
    .chip = AT25SPI_Chip,
    .lists = {.fixedList = kAT25SPIList, .configSets = kAT25SPIConfigSets},
    .ops = kAT25SPIOps,
};

}  // namespace

const FamilyFacts AT25SPI_Facts{1, 2, kAT25SPIKeys};

int32_t AT25SPI_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT25SPI_State, kAT25SPIFamily, op, buffer, arg, directives);
}
