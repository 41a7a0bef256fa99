// Winbond W79E225 in PLCC44 and 48 pins by byte commands: port 1 carries an
// address, a command, a byte to program or a read strobe, framed by control
// lines 1 to 7, and the chip steps its address after each byte. Besides the
// code it has a 4 KB boot ROM (read, checked and written with the code when
// option box 1 says "En LD"), a data area and two configuration bytes. No
// programming voltage is routed.
#include <iterator>

#include "catalogue/device_keys.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/mcs51/mcs51_frame.h"
#include "modules/mcs51/winbond_lines.h"
#include "shell/pictures.h"

namespace {

struct W79E225Row {
  char name[16];
  int32_t vccPin;
  int32_t gndPin;
  uint64_t contactMask;
};

constexpr W79E225Row Row(const char* name, int32_t vcc, int32_t gnd, uint64_t mask) {
  W79E225Row row{{}, vcc, gnd, mask};
  CopyName(row.name, name);
  return row;
}

constexpr W79E225Row kW79E225Rows[] = {
    Row("Exit", 0, 0, 0),
    Row("1: plcc44", 27, 15, 0x3F'F807'3FC0ull),
    Row("2: 48", 27, 15, 0),
};
constexpr size_t kRowCount = std::size(kW79E225Rows);
W79E225Row W79E225_Table[kRowCount];

struct W79E225State : FrameState {
  const W79E225Row* row = nullptr;
  uint32_t codeSize = 0;   // len=
  uint32_t bootStart = 0;  // right after the code
  uint32_t dataStart = 0;  // right after the boot ROM
  uint32_t dataSize = 0;   // ee=
};
W79E225State W79E225_State;

constexpr const char* kConfiguration = "w79e225p44.bit";
constexpr uint32_t kBootSize = 0x1000;
constexpr uint32_t kConfigAddress = 0x6000;
constexpr int32_t kVppMv = 10500;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kWriteFlush = 16;
constexpr uint8_t kLongWait = 0x1B;
constexpr int kBootBox = 1;  // item 1: "En LD"

constexpr DeviceKey kW79E225Keys[] = {
    {"len=", KeyKind::kSize, 0, 1, 0x10000, true},
    {"ee=", KeyKind::kVariant, 0, 0, 0x10000, false},  // 0: no data area
    // Without vcc= the chip would be run at 0 mV.
    {"vcc=", KeyKind::kVoltage, 5000, 2400, 5500, false},
    kMcs51GridKey,
};

// The configuration runs last: its lock bits would hide the code from verify.
const char* const kW79E225List[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",  "23 Зпс. ", "24 Сверка",
                                    "32 ЗпДанн", "25 Зп.Кфг", "$DisTool:", "26,28,30,31,",
                                    "$Radio1:00,LD flash", "No LD(不写加载程序)", "En LD(写加载程序)", "$end"};
const char* const kW79E225ListNoData[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",  "23 Зпс. ",
                                          "24 Сверка", "25 Зп.Кфг", "$DisTool:", "26,28,30,31,32,",
                                          "$Radio1:00,LD flash", "No LD(不写加载程序)", "En LD(写加载程序)", "$end"};
const char* const kW79E225Grid[] = {"0: (只有一种类型)",
                                    "n=AP Lock(加密),v=1,a=0,b=0",
                                    "n=MOVC Inhibit,v=1,a=0,b=1",
                                    "n=EE Lock(数据加密),v=1,a=0,b=2",
                                    "n=H/W(P3.6/7复位),v=1,a=0,b=4",
                                    "n=H/W(P4.3复位),v=1,a=0,b=5",
                                    "n=Dis Clock filter,v=1,a=0,b=6",
                                    "n=Crystal(石英晶体),v=1,a=0,b=7,1=>24MГц,0=<24MГц",
                                    "n=PWMOE,v=1,a=1,b=0",
                                    "n=PWMEE,v=1,a=1,b=1",
                                    "n=OPOL,v=1,a=1,b=2",
                                    "n=EPOL,v=1,a=1,b=3",
                                    "n=PWM6E,v=1,a=1,b=6",
                                    "n=PWM7E,v=1,a=1,b=7",
                                    "$end"};

// --- Selection ---------------------------------------------------------------

bool Serves(const W79E225Row& row) { return row.vccPin != 0; }

bool W79E225_Choose(W79E225State& s) {
  const W79E225Row* row = SelectRow(s, W79E225_Table, kW79E225Rows, Serves);
  if (row == nullptr) return false;
  s.row = row;
  s.codeSize = static_cast<uint32_t>(s.Key("len="));
  s.bootStart = s.codeSize;
  s.dataStart = s.codeSize + kBootSize;
  s.dataSize = static_cast<uint32_t>(s.Key("ee="));
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

void W79E225_Init(W79E225State& s) {
  LoadFpgaBitstream(kConfiguration);
  ShowPackage51();
  GndPin = s.row->gndPin;
  SocketVccPin = s.row->vccPin;
  SocketVppPin = 0;
  PinMask = s.row->contactMask;
  SetVppLevel(kVppMv);
  SetVppPin(0);
  SetGndPin(s.row->gndPin);
  SetVccLevel(s.Key("vcc="));
}

ChipDescription W79E225_Chip(const W79E225State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.dataStart - 1);  // code and boot ROM
  chip.dataStart = s.dataSize != 0 ? static_cast<int32_t>(s.dataStart) : 0;
  chip.dataSize = static_cast<int32_t>(s.dataSize);
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contactMask;
  return chip;
}

const char* const* W79E225_PickList(const W79E225State& s) {
  return s.Key("ee=") != 0 ? kW79E225List : kW79E225ListNoData;
}

// --- Writer mode ----------------------------------------------------------------

// Lines idle, VCC on, two long waits with line 6 pulsed; the supply checked
// (a weak one: power off, ErrorFlag 1).
bool Enter(const W79E225State& s) {
  LeavePinTestMode();
  SetVccPin(0);
  for (uint8_t line : {7, 6, 1, 2, 3, 8, 9, 10}) SetControlLine(line);
  ClearControlLine(4);
  ClearControlLine(5);
  SetVccPin(s.row->vccPin);
  ClearControlLine(6);
  PutCmd1(kLongWait);
  SetControlLine(6);
  PutCmd1(kLongWait);
  for (uint8_t line : {8, 9, 10}) ClearControlLine(line);
  FlushCommands();
  return Mcs51SupplyHolds();
}

bool Open(const W79E225State& s, uint32_t address, uint8_t command) {
  if (!Enter(s)) return false;
  WbSetAddress(address);
  WbCommand(command);
  return true;
}

// Whether option box 1 asks for the boot ROM; false with ErrorFlag for an item the box has not got.
bool WithBoot(const W79E225State& s, bool& boot) {
  int32_t item = 0;
  if (!ItemChosen(s, kBootBox, 2, item)) return false;
  boot = item == 1;
  return true;
}

WbArea Code(const W79E225State& s) { return {0, s.codeSize, kBlock}; }
WbArea Boot(const W79E225State& s) { return {s.bootStart, kBootSize, kBlock}; }
WbArea Data(const W79E225State& s) { return {s.dataStart, s.dataSize, kBlock, false}; }

// Code, and the boot ROM after it in the same writer mode when asked for.
bool CompareAreas(W79E225State& s, WbPass pass, bool boot) {
  if (!Open(s, 0, kWbReadCode)) return false;
  if (!WbReadArea(s.buffer, pass, Code(s), WbReadBlock)) return false;
  if (boot) {
    WbSetAddress(0);
    WbCommand(kWbReadBoot);
    if (!WbReadArea(s.buffer, pass, Boot(s), WbReadBlock)) return false;
  }
  PowerDown();
  ShowProgress(-1);
  return true;
}

bool ReadConfig(const W79E225State& s, uint8_t (&config)[2]);

// AP Lock programmed locks the code.
constexpr WbCodeLock kCodeLock{0, 0x01};

bool Locked(W79E225State& s, uint8_t& config) {
  uint8_t read[2];
  if (!ReadConfig(s, read)) return false;
  config = read[kCodeLock.byte];
  return WbLocked(read, kCodeLock);
}

// A pass that read what a locked chip answers asks the configuration: a
// locked chip fails with the protection's message.
void Check(W79E225State& s, WbPass pass, bool passed) {
  Mcs51PassNotLocked(s, PassShowsHidden(s.buffer, s.codeSize, Mcs51PassOf(pass), passed), Locked);
}

// --- Operations ----------------------------------------------------------------

void W79E225_BlankCheck(W79E225State& s) {
  bool boot = false;
  if (WithBoot(s, boot)) Check(s, WbPass::kBlankCheck, CompareAreas(s, WbPass::kBlankCheck, boot));
}

void W79E225_Verify(W79E225State& s) {
  bool boot = false;
  if (WithBoot(s, boot)) Check(s, WbPass::kVerify, CompareAreas(s, WbPass::kVerify, boot));
}

void W79E225_Read(W79E225State& s) {
  bool boot = false;
  if (!WithBoot(s, boot) || !Open(s, 0, kWbReadCode)) return;
  const bool passed = WbReadArea(s.buffer, WbPass::kRead, Code(s), WbReadBlock);
  PowerDown();
  if (boot) {
    if (!Open(s, 0, kWbReadBoot)) return;
    WbReadArea(s.buffer, WbPass::kRead, Boot(s), WbReadBlock);
    PowerDown();
  }
  ShowProgress(-1);
  Check(s, WbPass::kRead, passed);
}

// The chip gives no status: code and boot ROM are read back.
void W79E225_Write(W79E225State& s) {
  bool boot = false;
  if (!WithBoot(s, boot) || !Open(s, 0, kWbProgramCode)) return;
  WbWriteArea(s.buffer, Code(s), kWriteFlush, WbProgramByte);
  PowerDown();
  if (boot) {
    if (!Open(s, 0, kWbProgramBoot)) return;
    WbWriteArea(s.buffer, Boot(s), kWriteFlush, WbProgramByte);
    PowerDown();
  }
  ShowProgress(-1);
  W79E225_Verify(s);
}

// The chip says nothing about its erase: the code is read back blank.
void W79E225_Erase(W79E225State& s) {
  if (!Open(s, 0, kWbErase)) return;
  WbEraseStrobe();
  FlushCommands();
  PowerDown();
  CompareAreas(s, WbPass::kBlankCheck, false);
}

// A chip without a data area refuses ops 31 and 32 rather than report them done.
bool HasData(const W79E225State& s) {
  if (s.dataSize != 0) return true;
  FailNotSupported();
  return false;
}

void W79E225_ReadData(W79E225State& s) {
  if (!HasData(s) || !Open(s, 0, kWbReadData)) return;
  WbReadArea(s.buffer, WbPass::kRead, Data(s), WbReadBlock);
  ShowProgress(-1);
  PowerDown();
}

// The data area, read back.
void W79E225_WriteData(W79E225State& s) {
  if (!HasData(s) || !Open(s, 0, kWbProgramData)) return;
  WbWriteArea(s.buffer, Data(s), kWriteFlush, WbProgramByte);
  PowerDown();
  if (!Open(s, 0, kWbReadData)) return;
  if (WbReadArea(s.buffer, WbPass::kVerify, Data(s), WbReadBlock)) PowerDown();
  ShowProgress(-1);
}

bool ReadConfig(const W79E225State& s, uint8_t (&config)[2]) {
  if (!Open(s, kConfigAddress, kWbReadBoot)) return false;
  uint8_t got[kBlock];
  WbReadBlock(2, got);
  PowerDown();
  config[0] = got[0];
  config[1] = got[1];
  return true;
}

// Config1 and Config2 from the grid, read back.
void W79E225_WriteConfig(W79E225State& s) {
  const uint8_t wanted[2] = {static_cast<uint8_t>(s.arg[0]), static_cast<uint8_t>(s.arg[1])};
  if (!Open(s, kConfigAddress, kWbProgramBoot)) return;
  WbProgramByte(wanted[0]);
  WbProgramByte(wanted[1]);
  FlushCommands();
  PowerDown();
  uint8_t read[2];
  if (!ReadConfig(s, read)) return;
  if (read[0] != wanted[0] || read[1] != wanted[1]) FailWith(kWinbondConfigNotTaken);
}

void W79E225_ReadConfig(W79E225State& s) {
  uint8_t config[2];
  if (!ReadConfig(s, config)) return;
  WbTakeConfig(config, s.arg);
}

constexpr FamilyOp<W79E225State> kW79E225Ops[] = {
    {kOpErase, W79E225_Erase},       {kOpBlankCheck, W79E225_BlankCheck},   {kOpWrite, W79E225_Write},
    {kOpVerify, W79E225_Verify},     {kOpWriteConfig, W79E225_WriteConfig}, {kOpRead, W79E225_Read},
    {kOpReadConfig, W79E225_ReadConfig}, {kOpReadData, W79E225_ReadData},   {kOpWriteData, W79E225_WriteData},
};
constexpr Family<W79E225State> kW79E225Family{
    .keys = kW79E225Keys,
    .choose = W79E225_Choose,
    .setUp = W79E225_Init,
    .chip = W79E225_Chip,
    .lists = {.fixedList = kW79E225List, .configSets = kW79E225Grid},
    .pickList = W79E225_PickList,
    .ops = kW79E225Ops,
};

}  // namespace

const FamilyFacts W79E225_Facts{1, static_cast<int32_t>(kRowCount - 1), kW79E225Keys};

int32_t W79E225_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(W79E225_State, kW79E225Family, op, buffer, arg, directives);
}
