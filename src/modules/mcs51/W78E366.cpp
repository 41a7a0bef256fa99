// Winbond W78E366 with its 2.5 KB LDROM, in DIP40, 44 and 48 pins, over the
// nibble bus: the serial key on lines 2 and 3, a 20-bit address and a command
// in nibbles on port 0 strobed by line 5, bytes programmed as two nibbles,
// reads sampled twice per byte (low nibble, high nibble) into 64-byte replies.
// The main flash sits at buffer 0, the LDROM at 0x10000, the four
// configuration bytes at chip address 0x30000. Each configuration needs the
// programmer's firmware 6.
#include <cstdio>
#include <iterator>

#include "catalogue/device_keys.h"
#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/mcs51/mcs51_frame.h"
#include "modules/mcs51/winbond_lines.h"
#include "shell/pictures.h"

namespace {

struct W78E366Row {
  char name[16];
  const char* configuration;
  int32_t vccPin;
  int32_t gndPin;
  uint64_t contactMask;
};

constexpr W78E366Row Row(const char* name, const char* configuration, int32_t vcc, int32_t gnd, uint64_t mask) {
  W78E366Row row{{}, configuration, vcc, gnd, mask};
  CopyName(row.name, name);
  return row;
}

constexpr W78E366Row kW78E366Rows[] = {
    Row("Exit", nullptr, 0, 0, 0),
    Row("1: DIP40", "W78e366dip40.bit", 40, 20, 0x80'000C'4F3Full),
    Row("1: 44pin", "W78e366_44pin.bit", 42, 20, 0x8200'0008'479Full),
    Row("1: 48pin", "W78e366_48pin.bit", 43, 19, 0xF400'0004'1365ull),
};
constexpr size_t kRowCount = std::size(kW78E366Rows);
W78E366Row W78E366_Table[kRowCount];

struct W78E366State : FrameState {
  const W78E366Row* row = nullptr;
  uint32_t codeSize = 0;  // len=
};
W78E366State W78E366_State;

constexpr uint32_t kLdromStart = 0x10000;
constexpr uint32_t kLdromSize = 0xA00;
constexpr uint32_t kConfigAddress = 0x30000;
constexpr int32_t kSupplyMv = 5000;
constexpr char kFirstFirmware = '6';
constexpr const char* kHardwareTooOld = kTextHardwareTooOld;

constexpr DeviceKey kW78E366Keys[] = {
    {"len=", KeyKind::kSize, 0, 1, 0x10000, true},
    {"pkg=", KeyKind::kVariant, 0, 0, 48, false},  // the picture only
    kMcs51GridKey,
};

// Lines of the nibble bus.
constexpr uint8_t kDataPort = 0;
constexpr uint8_t kKeyData = 2;
constexpr uint8_t kKeyClock = 3;
constexpr uint8_t kNibbleStrobe = 5;
constexpr uint8_t kProgramLine = 6;
constexpr uint8_t kSampleCmd = 0x01;
constexpr uint8_t kProgramPulse = 0x1D;
constexpr uint8_t kSettle = 0x19;
constexpr uint8_t kLongWait = 0x1B;
constexpr uint32_t kReadBlock = 32;   // bytes per 64-sample reply
constexpr uint32_t kWriteFlush = 256;

// Chip commands.
constexpr uint8_t kRead = 0x0;
constexpr uint8_t kProgram = 0x1;
constexpr uint8_t kErase = 0x6;
constexpr uint8_t kReadCompany = 0xB;
constexpr uint8_t kReadId = 0xC;

// The configuration grid runs last: its LOCK bit would hide the flash from verify.
const char* const kW78E366List[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",  "23 Зпс. ",
                                    "32 Запиc.LDROM", "24 Сверка", "25 Зп.Кфг", "$DisTool:",
                                    "26,30,31,", "$Radio1:00,CBOV(欠压报警阀值)", "2.2v", "2.7v",
                                    "3.8v",      "4.5v",      "$end"};
const char* const kW78E366Grid[] = {"0: ",
                                    "n=LOCK(加密保护),v=1,a=0,b=1",
                                    "n=MOVCL(查表指令),v=1,a=0,b=2,1=En MOVC,0=Dis MOVC",
                                    "n=NSR(降低噪声),v=1,a=0,b=3",
                                    "n=CBS(复位启动),v=1,a=0,b=7,1=APROM,0=LDROM",
                                    "n=CBORST(欠压执行),v=1,a=2,b=4,1=Reset,0=Interupt",
                                    "n=CBOV0(欠压值),v=1,a=2,b=5,c=1,m=01",
                                    "n=CBOV1(欠压值),v=1,a=2,b=6,c=1,m=02",
                                    "n=CBODEN(欠压允许),v=1,l=1,a=2,b=7",
                                    "n=CFOSC(震荡方式),v=1,a=3,b=1,1=Crystal,0=In RC",
                                    "n=INOSCFS(RC频率),v=1,a=3,b=3,1=22.11MГц,0=11.059MГц",
                                    "n=CKF(时钟滤波),v=1,a=3,b=4,1=En filter,0=Dis filter",
                                    "n=ROG(降低震荡强度),v=1,a=3,b=5,1=24~48MГц,0=4~24MГц",
                                    "n=EN6T(运行速度),v=1,a=3,b=6,1=12T,0=6T",
                                    "n=CWDTEN(看门狗),v=1,a=3,b=7,1=Dis WTD,0=En WTD",
                                    "$end"};

// --- Selection ---------------------------------------------------------------

bool Serves(const W78E366Row& row) { return row.configuration != nullptr; }

bool W78E366_Choose(W78E366State& s) {
  const W78E366Row* row = SelectRow(s, W78E366_Table, kW78E366Rows, Serves);
  if (row == nullptr) return false;
  if (FirmwareMajor() < kFirstFirmware) return Refuse(s, kHardwareTooOld);
  s.row = row;
  s.codeSize = static_cast<uint32_t>(s.Key("len="));
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

void ShowPicture(int32_t pkg) {
  switch (pkg) {
    case 40: ShowChipPins(40); break;
    case 44: ShowPackagePicture("P44.bmp"); break;
    case 45: ShowPackagePicture("QFP44.bmp"); break;
    case 48: ShowPackagePicture("LQFP48.bmp"); break;
    default: break;
  }
}

void W78E366_Init(W78E366State& s) {
  DataAreaLabel = "LDROM:";
  LoadFpgaBitstream(s.row->configuration);
  ShowPicture(s.Key("pkg="));
  GndPin = s.row->gndPin;
  SocketVccPin = s.row->vccPin;
  SocketVppPin = 0;
  PinMask = s.row->contactMask;
  SetVppLevel(kSupplyMv);
  SetVppPin(0);
  SetGndPin(s.row->gndPin);
  SetVccLevel(kSupplyMv);
}

ChipDescription W78E366_Chip(const W78E366State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.codeSize - 1);
  chip.dataStart = kLdromStart;
  chip.dataSize = kLdromSize;
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contactMask;
  return chip;
}

// --- Nibble bus ----------------------------------------------------------------

void PutNibble(uint32_t v) {
  WritePort(kDataPort, static_cast<uint8_t>(v));
  ClearControlLine(kNibbleStrobe);
  SetControlLine(kNibbleStrobe);
}

// Writer mode: the lines idle, VCC on, the key; then the supply checked (a
// weak one: power off, ErrorFlag 1).
bool PowerUp(const W78E366State& s) {
  LeavePinTestMode();
  SetClockPin(0);
  SetVccPin(0);
  SetControlLine(0);
  WritePort(kDataPort, 0x0F);
  SetControlLine(1);
  for (uint8_t line : {4, 5, 6, 7}) ClearControlLine(line);
  FlushCommands();
  ClearControlLine(2);
  ClearControlLine(3);
  QueueVccPin(s.row->vccPin);
  ClearControlLine(1);
  PutCmd1(kSettle);
  SetControlLine(2);
  SetControlLine(3);
  WinbondKey(kKeyData, kKeyClock);
  for (uint8_t line : {2, 4, 5, 2, 3}) SetControlLine(line);
  FlushCommands();
  return Mcs51SupplyHolds();
}

void SetAddress(uint32_t a) {
  PutNibble(a);
  ClearControlLine(4);
  PutNibble(a >> 4);
  SetControlLine(4);
  ClearControlLine(2);
  PutNibble(a >> 8);
  ClearControlLine(4);
  PutNibble(a >> 12);
  SetControlLine(4);
  SetControlLine(2);
  ClearControlLine(3);
  PutNibble(a >> 16);
  ClearControlLine(4);
}

void CommandNibble(uint8_t command) {
  PutNibble(command);
  SetControlLine(4);
  ClearControlLine(2);
}

void Command(uint8_t command) {
  CommandNibble(command);
  if (command == kRead) {
    ClearControlLine(0);
  } else {
    ClearControlLine(kProgramLine);
    ClearControlLine(7);
  }
}

// n bytes (n <= 32) from the chip's counter.
void ReadBytes(uint32_t n, uint8_t* out) {
  SetControlLine(7);
  SetControlLine(6);
  for (uint32_t i = 0; i < n; ++i) {
    SetControlLine(4);
    PutCmd1(kSampleCmd);
    ClearControlLine(4);
    PutCmd1(kSampleCmd);
    ClearControlLine(kNibbleStrobe);
    SetControlLine(kNibbleStrobe);
  }
  FlushCommands();
  uint8_t samples[64];
  ReadReply64(samples);
  DecodeNibbles(samples, n, out);
}

void ProgramByte(uint8_t b) {
  SetControlLine(4);
  PutNibble(b);
  ClearControlLine(4);
  WritePort(kDataPort, static_cast<uint8_t>(b >> 4));
  SetControlLine(kProgramLine);
  PutCmd1(kProgramPulse);
  ClearControlLine(kProgramLine);
  PutCmd1(0x00);
  ClearControlLine(kNibbleStrobe);
  SetControlLine(kNibbleStrobe);
}

// Writer mode, the address and the command of a run; false when the supply was weak.
bool Open(const W78E366State& s, uint32_t address, uint8_t command) {
  if (!PowerUp(s)) return false;
  SetAddress(address);
  Command(command);
  return true;
}

WbArea MainFlash(const W78E366State& s) { return {0, s.codeSize, kReadBlock}; }
constexpr WbArea kLdrom{kLdromStart, kLdromSize, kReadBlock};

// Blank check or verify of the whole main flash; power off at the end.
bool CompareMain(W78E366State& s, WbPass pass) {
  if (!Open(s, 0, kRead)) return false;
  if (!WbReadArea(s.buffer, pass, MainFlash(s), ReadBytes)) return false;
  ShowProgress(-1);
  PowerDown();
  return true;
}

// --- Operations ----------------------------------------------------------------

bool ReadConfig(const W78E366State& s, uint8_t (&config)[4]);

// The LOCK bit programmed locks the code.
constexpr WbCodeLock kCodeLock{0, 0x02};

bool Locked(W78E366State& s, uint8_t& config) {
  uint8_t read[4];
  if (!ReadConfig(s, read)) return false;
  config = read[kCodeLock.byte];
  return WbLocked(read, kCodeLock);
}

// A pass that read what a locked chip answers asks the configuration: a
// locked chip fails with the protection's message.
void Check(W78E366State& s, WbPass pass, bool passed) {
  Mcs51PassNotLocked(s, PassShowsHidden(s.buffer, s.codeSize, Mcs51PassOf(pass), passed), Locked);
}

void W78E366_BlankCheck(W78E366State& s) { Check(s, WbPass::kBlankCheck, CompareMain(s, WbPass::kBlankCheck)); }
void W78E366_Verify(W78E366State& s) { Check(s, WbPass::kVerify, CompareMain(s, WbPass::kVerify)); }

void W78E366_Read(W78E366State& s) {
  if (!Open(s, 0, kRead)) return;
  const bool passed = WbReadArea(s.buffer, WbPass::kRead, MainFlash(s), ReadBytes);
  PowerDown();
  if (!Open(s, kLdromStart, kRead)) return;
  WbReadArea(s.buffer, WbPass::kRead, kLdrom, ReadBytes);
  ShowProgress(-1);
  PowerDown();
  Check(s, WbPass::kRead, passed);
}

// The chip gives no status: the code is read back.
void W78E366_Write(W78E366State& s) {
  if (!Open(s, 0, kProgram)) return;
  WbWriteArea(s.buffer, MainFlash(s), kWriteFlush, ProgramByte);
  ShowProgress(-1);
  PowerDown();
  W78E366_Verify(s);
}

// The LDROM, read back.
void W78E366_WriteLdrom(W78E366State& s) {
  if (!Open(s, kLdromStart, kProgram)) return;
  WbWriteArea(s.buffer, kLdrom, kWriteFlush, ProgramByte);
  PowerDown();
  if (!Open(s, kLdromStart, kRead)) return;
  if (WbReadArea(s.buffer, WbPass::kVerify, kLdrom, ReadBytes)) PowerDown();
  ShowProgress(-1);
}

// The chip says nothing about its erase: the main flash is read back blank.
void W78E366_Erase(W78E366State& s) {
  if (!PowerUp(s)) return;
  SetAddress(0);
  PutNibble(kErase);
  SetControlLine(4);
  ClearControlLine(2);
  ClearControlLine(kProgramLine);
  ClearControlLine(7);
  SetControlLine(4);
  PutNibble(0x0F);
  ClearControlLine(4);
  PutNibble(0x0F);
  SetControlLine(kProgramLine);
  PutCmd1(kLongWait);
  PutCmd1(kLongWait);
  ClearControlLine(kProgramLine);
  PutCmd1(kSettle);
  FlushCommands();
  PowerDown();
  CompareMain(s, WbPass::kBlankCheck);
}

// The four configuration bytes, power off after; false when the supply was weak.
bool ReadConfig(const W78E366State& s, uint8_t (&config)[4]) {
  if (!Open(s, kConfigAddress, kRead)) return false;
  uint8_t got[kReadBlock];
  ReadBytes(4, got);
  PowerDown();
  std::copy(got, got + 4, config);
  return true;
}

// The company code; false (ErrorFlag) on a weak supply or where no chip answers it.
bool Answers(const W78E366State& s) {
  if (!PowerUp(s)) return false;
  SetAddress(0);
  CommandNibble(kReadCompany);
  ClearControlLine(0);
  uint8_t got[kReadBlock];
  ReadBytes(1, got);
  PowerDown();
  if (got[0] == kWinbondCompanyId) return true;
  FailWith(kMcs51NoAnswer);
  return false;
}

// Bytes 0, 2 and 3 from the grid, byte 1 as 0xFF; read back. A bus no chip
// drives can read as the bytes asked: the chip answers its company code first.
void W78E366_WriteConfig(W78E366State& s) {
  const uint8_t wanted[4] = {static_cast<uint8_t>(s.arg[0]), 0xFF, static_cast<uint8_t>(s.arg[2]),
                             static_cast<uint8_t>(s.arg[3])};
  if (!Answers(s)) return;
  if (!Open(s, kConfigAddress, kProgram)) return;
  for (uint8_t b : wanted) ProgramByte(b);
  FlushCommands();
  PowerDown();
  uint8_t read[4];
  if (!ReadConfig(s, read)) return;
  if (read[0] != wanted[0] || read[2] != wanted[2] || read[3] != wanted[3]) FailWith(kWinbondConfigNotTaken);
}

void W78E366_ReadConfig(W78E366State& s) {
  uint8_t config[4];
  if (!ReadConfig(s, config)) return;
  s.arg[0] = config[0];
  s.arg[2] = config[2];
  s.arg[3] = config[3];
  char text[48];
  std::snprintf(text, sizeof text, "Config0=%02x, Config2=%02x, Config3=%02x", config[0], config[2], config[3]);
  LogLine(text);
}

void W78E366_ReadId(W78E366State& s) {
  if (!PowerUp(s)) return;
  SetAddress(0);
  CommandNibble(kReadId);
  ClearControlLine(0);
  uint8_t id[kReadBlock];
  ReadBytes(2, id);
  PowerDown();
  LastReadId[0] = id[0];
  LastReadId[1] = id[1];
  char text[32];
  std::snprintf(text, sizeof text, "Device ID = %02x,%02x", id[0], id[1]);
  LogLine(text);
}

constexpr FamilyOp<W78E366State> kW78E366Ops[] = {
    {kOpErase, W78E366_Erase},           {kOpBlankCheck, W78E366_BlankCheck}, {kOpWrite, W78E366_Write},
    {kOpVerify, W78E366_Verify},         {kOpWriteConfig, W78E366_WriteConfig}, {kOpRead, W78E366_Read},
    {kOpReadId, W78E366_ReadId},         {kOpReadConfig, W78E366_ReadConfig}, {kOpWriteData, W78E366_WriteLdrom},
};
constexpr Family<W78E366State> kW78E366Family{
    .keys = kW78E366Keys,
    .choose = W78E366_Choose,
    .setUp = W78E366_Init,
    .chip = W78E366_Chip,
    .lists = {.fixedList = kW78E366List, .configSets = kW78E366Grid},
    .ops = kW78E366Ops,
};

}  // namespace

const FamilyFacts W78E366_Facts{1, static_cast<int32_t>(kRowCount - 1), kW78E366Keys};

int32_t W78E366_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(W78E366_State, kW78E366Family, op, buffer, arg, directives);
}
