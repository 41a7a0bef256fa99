// Atmel AT89S8253 in parallel mode, in the socket or on the 44-pin adapter:
// 12 KB of code and the 2 KB data EEPROM, which the operations keep in the
// buffer right above the code (0x3000-0x37FF) and address there on the pins;
// the fuse byte and the lock byte from the configuration grid. The signature
// decides blank check and write.
//
// The sheet selects each operation by P3.3 to P3.7. Code and data EEPROM
// load a page (64 and 32 bytes), one byte per PROG pulse; the page programs
// once PROG stays high, in one write cycle, which the long wait after each
// page covers. 12 V goes onto EA/VPP at pin 31 on the adapter too.
#include <cstdio>
#include <iterator>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_frame.h"
#include "shell/pictures.h"

namespace {

constexpr Mcs51Row kAT89S8253Rows[] = {kMcs51ExitRow, AtmelRow("1: AT89S8253 12Kx8", 0x2FFF)};
constexpr size_t kAT89S8253RowCount = std::size(kAT89S8253Rows);
Mcs51Row AT89S8253_Table[kAT89S8253RowCount];

// Bits 8 to 15 on P2.0-P2.7; mode pins P3.3 to P3.7.
constexpr AddressLine kAT89S8253Address[] = {{8, 21},  {9, 22},  {10, 23}, {11, 24},
                                             {12, 25}, {13, 26}, {14, 27}, {15, 28}};
constexpr int8_t kAT89S8253ModePins[] = {13, 14, 15, 16, 17};
constexpr Mcs51Bus kAT89S8253Bus{kAT89S8253Address, kAT89S8253ModePins};
Mcs51State AT89S8253_State{kAT89S8253Bus};

constexpr DeviceKey kAT89S8253Keys[] = {kMcs51GridKey};

constexpr Mcs51Placement kDip40{"vtm2003.bit", Pin51::kGnd, Pin51::kVcc, Pin51::kEa, SocketPins(1, 40)};
constexpr Mcs51Placement kAdapter44{"vtm2003at51plcc44.bit", Pin51::kGnd, 42, Pin51::kEa, 0xFF'7FEF'FDFFull};

constexpr int32_t kVccMv = 3300;
constexpr int32_t kVppMv = 12000;
constexpr int kBusyPin = Pin51::P3(0);
constexpr uint32_t kCodeLast = 0x2FFF;
constexpr uint32_t kDataStart = 0x3000;  // buffer offset and pin address of the data EEPROM
constexpr uint32_t kDataLast = 0x37FF;
constexpr uint32_t kCodePage = 64;
constexpr uint32_t kDataPage = 32;
constexpr uint32_t kSignatureAt[] = {0x30, 0x31};
constexpr int kEraseWaits = 10;
constexpr uint8_t kFuseBits = 0x0F;

// Levels of P3.3, P3.4, P3.5, P3.6, P3.7.
constexpr Mcs51Mode kReadCodeMode{kPortModeRead51, "LLHHH", {}};
constexpr const char* kReadDataPins = "LLLHH";
constexpr Mcs51Mode kWriteCodeMode{kPortModeDrive51, "LHHHH", {}};
constexpr const char* kWriteDataPins = "LHLHH";
constexpr Mcs51Mode kSignatureMode{kPortModeRead51, "LLHLL", {}};
constexpr Mcs51Mode kEraseMode{kPortModeDrive51, "HLHLL", {}};
constexpr Mcs51Mode kLockMode{kPortModeDrive51, "HLHHL", {}};
constexpr Mcs51Mode kFuseWriteMode{kPortModeDrive51, "LHHLH", {}};
constexpr Mcs51Mode kFuseReadMode{kPortModeRead51, "HHHLH", {}};

constexpr const char* kWrongChip = "Ошибочный тип ИМС!*错误的型号!";
constexpr const char* kBusy = "ИМС не готова: RDY/BSY низкий!*芯片未就绪: RDY/BSY为低!";
constexpr const char* kFuseNotTaken = "Ошибка записи конфигурации!*配置写入错误!";

// The fuse byte is written before verify; the lock byte, which can hide the
// cells from verify, stays last.
const char* const kAT89S8253List[] = {"$Fonc:",    "21 Стир.",    "22 Пров.",  "23 Зпс. ", "25 Зп.Кфг",
                                      "24 Сверка", "26 Защита  ", "$DisTool:", "30,31,",   "$end"};
const char* const kAT89S8253Grid[] = {"0: (只有一种类型)",
                                      "n=LB1(加密方式),v=0,a=1,b=0",
                                      "n=LB2(加密方式),v=0,a=1,b=1",
                                      "n=LB3(加密方式),v=1,a=1,b=2",
                                      "n=ISP,v=0,a=0,b=0,0=Рзр.ISP,1=Зпр.ISP",
                                      "n=Clock,v=1,a=0,b=1,0=6 Clock,1=12 Clock",
                                      "n=UsrRowPrgEn,v=1,a=0,b=2",
                                      "n=Ext Clock En,v=1,a=0,b=3",
                                      "$end"};

bool AT89S8253_Choose(Mcs51State& s) {
  return ChooseMcs51Row(s, AT89S8253_Table, kAT89S8253Rows) && ChooseMcs51Placement(s, kDip40, kAdapter44);
}

void AT89S8253_Init(Mcs51State& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetVppLevel(kVppMv);
  SetVccLevel(kVccMv);
}

// The code is what the shell sizes; the data EEPROM lies above it unannounced.
ChipDescription AT89S8253_Chip(const Mcs51State& s) {
  ChipDescription chip = Mcs51Chip(s, Mcs51Contact::kPlacement);
  chip.lastCodeAddress = static_cast<int32_t>(kCodeLast);
  return chip;
}

// Program mode, the 10 ms the sheet asks after RST rises, the operation's mode.
bool AT89S8253_Enter(Mcs51State& s, const Mcs51Mode& mode) {
  if (!Mcs51EnterProgramMode(kVccMv, kVppMv)) return false;
  PutCmd1(kCmd51LongWait);
  SetMcs51Mode(s, mode);
  Mcs51SetAddress(s, 0);
  return true;
}

void StrobeByte(uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinLow(Pin51::kProg);
  SetPinHigh(Pin51::kProg);
}

bool AT89S8253_Ready() {
  if (ReadPin(kBusyPin) != 0) return true;
  FailWith(kBusy);
  return false;
}

// Blocks from the data EEPROM on are read in its own mode.
void DataArea(Mcs51State& s, Mcs51Block& block) {
  if (block.buffer == kDataStart) SetMcs51ModePins(s, kReadDataPins);
}

// The block loops over code and data EEPROM, or the code alone.
bool AT89S8253_Blocks(Mcs51State& s, Mcs51Pass pass, uint32_t last) {
  s.lastAddress = last;
  return Mcs51ReadBlocks(s, pass, {.atBlock = DataArea});
}

bool AT89S8253_ReadSignature(Mcs51State& s) {
  if (!AT89S8253_Enter(s, kSignatureMode)) return false;
  ReadReply256(ReplyBuffer);
  PowerDown();
  KeepMcs51Id(ReplyBuffer, kSignatureAt);
  return true;
}

bool AT89S8253_CheckId(Mcs51State& s) {
  if (CheckMcs51Id(s, AT89S8253_ReadSignature, {.bytes = 2, .logPairs = false, .refusal = kWrongChip})) return true;
  // FF FF: no chip, or lock bit 2 hides the signature as it hides the code.
  if (LastReadId[0] == 0xFF && LastReadId[1] == 0xFF) LogLine(kMaybeLocked);
  return false;
}

void AT89S8253_ReadId(Mcs51State& s) {
  if (!AT89S8253_ReadSignature(s)) return;
  char text[32];
  std::snprintf(text, sizeof text, "MFA = %02x,%02x", LastReadId[0], LastReadId[1]);
  LogLine(text);
}

// The parallel modes have no lock read: what a read or verify shows is put to
// the signature, which lock bit 2 hides as it hides the code.
void AT89S8253_Read(Mcs51State& s) {
  if (!AT89S8253_Enter(s, kReadCodeMode)) return;
  const bool passed = AT89S8253_Blocks(s, Mcs51Pass::kRead, kDataLast);
  Mcs51SayIfHidden(s, Mcs51Pass::kRead, passed, AT89S8253_ReadSignature);
}

void AT89S8253_Verify(Mcs51State& s) {
  if (!AT89S8253_Enter(s, kReadCodeMode)) return;
  const bool passed = AT89S8253_Blocks(s, Mcs51Pass::kVerify, kDataLast);
  Mcs51SayIfHidden(s, Mcs51Pass::kVerify, passed, AT89S8253_ReadSignature);
}

// The code only: the data EEPROM holds data, not a program.
void AT89S8253_BlankCheck(Mcs51State& s) {
  if (AT89S8253_CheckId(s) && AT89S8253_Enter(s, kReadCodeMode))
    AT89S8253_Blocks(s, Mcs51Pass::kBlankCheck, kCodeLast);
}

// Pages from `first` to `last`, each loaded byte by byte, then programmed
// during one long wait; one bulk write per page.
void WritePages(Mcs51State& s, uint32_t first, uint32_t last, uint32_t page) {
  for (uint32_t a = first; a <= last; a += page) {
    ShowProgress(static_cast<int32_t>(a));
    Mcs51SetAddress(s, a);
    for (uint32_t i = 0; i < page; ++i) {
      StrobeByte(s.buffer[a + i]);
      Mcs51NextAddress(s);
    }
    PutCmd1(kCmd51LongWait);
    FlushCommands();
  }
}

void AT89S8253_Write(Mcs51State& s) {
  if (!AT89S8253_CheckId(s)) return;
  if (!AT89S8253_Enter(s, kWriteCodeMode) || !Mcs51ApplyVpp()) return;
  FlushCommands();
  WritePages(s, 0, kCodeLast, kCodePage);
  SetMcs51ModePins(s, kWriteDataPins);
  WritePages(s, kDataStart, kDataLast, kDataPage);
  ShowProgress(-1);
  const bool ready = AT89S8253_Ready();
  PowerDown();
  if (!ready) {
    ErrorFlag = 1;
    return;
  }
  // RDY/BSY says only that the last page ended: code and data are read back.
  AT89S8253_Verify(s);
}

// One byte in a programming mode with 12 V: a short pulse starts the cycle,
// which the long wait covers; false when the supply was weak.
bool ProgramOnce(Mcs51State& s, const Mcs51Mode& mode, uint8_t value, int waits = 1) {
  if (!AT89S8253_Enter(s, mode) || !Mcs51ApplyVpp()) return false;
  StrobeByte(value);
  for (int k = 0; k < waits; ++k) PutCmd1(kCmd51LongWait);
  SetVppPin(0);
  return true;
}

// The erase gives no status: code and data EEPROM are read back. Lock bit 2
// hides the signature and only the erase clears it: a chip that reads FF FF
// is erased all the same, and its signature compared after.
void AT89S8253_Erase(Mcs51State& s) {
  bool compareAfter = false;
  if (!CheckMcs51IdBeforeErase(s, AT89S8253_ReadSignature, 2, &compareAfter)) return;
  if (!ProgramOnce(s, kEraseMode, 0xFF, kEraseWaits)) return;
  SetMcs51Mode(s, kReadCodeMode);
  if (AT89S8253_Blocks(s, Mcs51Pass::kBlankCheck, kDataLast) && compareAfter)
    Mcs51IdAcceptedAfterErase(s, AT89S8253_ReadSignature, 2);
}

// The lock byte of the grid (bit n-1: lock bit n, 0 programs it). The
// parallel modes give no lock read: RDY/BSY says the cycle ended, and the
// result line says the lock could not be read back. The chip answers its
// signature first, as RDY/BSY reads ready where no chip drives it.
void AT89S8253_Lock(Mcs51State& s) {
  constexpr uint8_t kLockBits = 0x07;
  if ((s.arg[1] & kLockBits) == kLockBits) return FailWith(kMcs51NoLockChosen);
  if (!Mcs51ChipIsTheLines(s, AT89S8253_ReadSignature, 2, true)) return;
  if (!ProgramOnce(s, kLockMode, static_cast<uint8_t>(s.arg[1]))) return;
  const bool ready = AT89S8253_Ready();
  PowerDown();
  if (!ready) {
    ErrorFlag = 1;
    return;
  }
  NoteResult(kLockNotChecked);
}

uint8_t ReadFuse(Mcs51State& s) {
  SetMcs51Mode(s, kFuseReadMode);
  Mcs51SetAddress(s, 0);
  ReadReply256(ReplyBuffer);
  return ReplyBuffer[0];
}

// The fuse byte of the grid, read back: a write that did not take is no success.
void AT89S8253_WriteFuse(Mcs51State& s) {
  // The fuse reads back 1 where no chip drives the bus: the chip answers first
  // (lock bit 2 hides its signature).
  if (!Mcs51ChipIsTheLines(s, AT89S8253_ReadSignature, 2, true)) return;
  if (!ProgramOnce(s, kFuseWriteMode, static_cast<uint8_t>(s.arg[0]))) return;
  const uint8_t fuse = ReadFuse(s);
  PowerDown();
  if (((fuse ^ s.arg[0]) & kFuseBits) != 0) FailWith(kFuseNotTaken);
}

void AT89S8253_ReadFuse(Mcs51State& s) {
  if (!AT89S8253_Enter(s, kFuseReadMode)) return;
  const uint8_t fuse = ReadFuse(s);
  PowerDown();
  char text[16];
  std::snprintf(text, sizeof text, "Fuse = %02x", fuse);
  LogLine(text);
  s.arg[0] = fuse;
}

constexpr FamilyOp<Mcs51State> kAT89S8253Ops[] = {
    {kOpErase, AT89S8253_Erase},         {kOpBlankCheck, AT89S8253_BlankCheck}, {kOpWrite, AT89S8253_Write},
    {kOpVerify, AT89S8253_Verify},       {kOpWriteConfig, AT89S8253_WriteFuse}, {kOpProtect, AT89S8253_Lock},
    {kOpRead, AT89S8253_Read},           {kOpReadId, AT89S8253_ReadId},         {kOpReadConfig, AT89S8253_ReadFuse},
};
constexpr Family<Mcs51State> kAT89S8253Family{
    .keys = kAT89S8253Keys,
    .choose = AT89S8253_Choose,
    .setUp = AT89S8253_Init,
    .chip = AT89S8253_Chip,
    .lists = {.fixedList = kAT89S8253List, .configSets = kAT89S8253Grid},
    .ops = kAT89S8253Ops,
};

}  // namespace

const FamilyFacts AT89S8253_Facts{1, static_cast<int32_t>(kAT89S8253RowCount - 1), kAT89S8253Keys};

int32_t AT89S8253_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT89S8253_State, kAT89S8253Family, op, buffer, arg, directives);
}
