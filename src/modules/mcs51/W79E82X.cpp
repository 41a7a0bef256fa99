// Winbond W79E82x in DIP28 and DIP20 by byte commands: the serial key on
// lines 1 and 2 with VPP on the chip's RST, then port 1 carries an address, a
// command, a byte to program or a read strobe, framed by control lines 1 to 7,
// and the chip steps its address after each byte. Read, verify and write
// cover the code and the data area at 0xFC00; the two configuration bytes sit
// at cfa= (0xFD00 by default). Models 3100 and later take the chip at the
// socket's foot (rows 10 to 14).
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
#include "modules/list_join.h"
#include "modules/mcs51/mcs51_frame.h"
#include "modules/mcs51/winbond_lines.h"
#include "shell/pictures.h"

namespace {

struct W79E82XRow {
  char name[16];
  const char* configuration;
  int32_t vppPin;
  int32_t gndPin;
  int32_t vccPin;
  uint64_t contactMask;
};

constexpr W79E82XRow Row(const char* name, const char* configuration = nullptr, int32_t vpp = 0, int32_t gnd = 0,
                         int32_t vcc = 0, uint64_t mask = 0) {
  W79E82XRow row{{}, configuration, vpp, gnd, vcc, mask};
  CopyName(row.name, name);
  return row;
}

// Rows 3, 4, 11, 13 and 14 name packages without a wiring: refused.
constexpr W79E82XRow kW79E82XRows[] = {
    Row("Exit"),
    Row("1: DIP28", "w79e82x.bit", 9, 10, 30, 0x7'FE00'7320ull),
    Row("2: DIP20", "w79e82x.bit", 9, 10, 30, 0x7'FE00'7320ull),
    Row("3: DIP14"),
    Row("4: DIP8"),
    Row(""),
    Row(""),
    Row(""),
    Row(""),
    Row(""),
    Row("Exit"),
    Row("1: DIP28"),
    Row("2: DIP20", "w79e82xp20.bit", 14, 15, 25, 0x3FFE'6400ull),
    Row("3: DIP14"),
    Row("4: DIP8"),
};
constexpr size_t kRowCount = std::size(kW79E82XRows);
W79E82XRow W79E82X_Table[kRowCount];
constexpr RowRule kRule{.firstRow = 1, .shiftFromModel = 3100, .shiftBelow = 10, .shiftBy = 10};

struct W79E82XState : FrameState {
  const W79E82XRow* row = nullptr;
  int32_t index = 0;
  uint32_t codeSize = 0;       // len=
  uint32_t dataSize = 0;       // ee=
  uint32_t configAddress = 0;  // cfa=
  int32_t vccMv = 0;
};
W79E82XState W79E82X_State;

constexpr uint32_t kDataStart = kW79e82DataStart;
constexpr uint32_t kDefaultConfigAddress = kW79e82DefaultConfigAddress;
constexpr int32_t kNominalMv = 5000;
constexpr int32_t kRunMv = 4400;  // what a 5 V line runs at
constexpr uint32_t kBlock = 64;
constexpr uint32_t kWriteFlush = 16;
constexpr uint8_t kKeyData = 1;
constexpr uint8_t kKeyClock = 2;

constexpr DeviceKey kW79E82XKeys[] = {
    {"len=", KeyKind::kSize, 0, 1, static_cast<int32_t>(kDataStart), true},
    {"ee=", KeyKind::kVariant, 0, 0, 0x100, false},
    // Without vcc= the chip would be run at 0 mV.
    {"vcc=", KeyKind::kVoltage, kNominalMv, 2400, 5500, false},
    {"cfa=", KeyKind::kVariant, 0, 0, 0xFFFF, false},  // 0: 0xFD00
    {"cfg=", KeyKind::kVariant, 0, 0, 2, false},
};

// The configuration runs last: C6 and C7 lock the chip.
constexpr auto kW79E82XList = JoinLists({"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг",
                                         "$DisTool:", "26,28,30,31,"}, kW79e82OscillatorBox);
constexpr auto kW79E82XGrid = JoinLists({"0: (只有一种类型)"}, kW79e82Set0Rows,
                                        {"1:    79e2051",
                                         "n=FOSC0,v=1,c=1,m=01,b=0",
                                         "n=FOSC1,v=1,c=1,m=02,b=1",
                                         "n=BPFR ,v=0,b=2",
                                         "n=CBOD ,v=0,b=3",
                                         "n=LVD ,v=0,b=4",
                                         "n=WDTCK,v=0,b=7",
                                         "n=NVMS0,v=0,a=1,b=0",
                                         "n=NVMS1,v=0,a=1,b=1",
                                         "n=FS1(RC10/20M),v=0,a=1,b=5",
                                         "n=C6 (加密数据),v=1,a=1,b=6",
                                         "n=C7 (加密代码),v=1,a=1,b=7",
                                         "2:    8213/9311/342",
                                         "n=FOSC0,c=1,m=01,b=0",
                                         "n=FOSC1,c=1,m=02,b=1",
                                         "n=BPFR,v=0,b=2",
                                         "n=CBOD ,v=0,b=3",
                                         "n=BOV  ,v=0,b=4",
                                         "n=PRHI ,v=0,b=5",
                                         "n=RPD  ,v=0,b=6",
                                         "n=WDTCK,v=0,b=7",
                                         "n=NVMS0,v=0,a=1,b=0",
                                         "n=NVMS1,v=0,a=1,b=1",
                                         "n=HS1,v=0,a=1,b=2",
                                         "n=FS1(RC10/20M),v=0,a=1,b=5",
                                         "n=C6 (加密数据),v=1,a=1,b=6",
                                         "n=C7 (加密代码),v=1,a=1,b=7",
                                         "$end"});

// --- Selection ---------------------------------------------------------------

bool Serves(const W79E82XRow& row) { return row.configuration != nullptr; }

bool W79E82X_Choose(W79E82XState& s) {
  const W79E82XRow* row = SelectRow(s, W79E82X_Table, kW79E82XRows, Serves, kRule);
  if (row == nullptr) return false;
  s.row = row;
  s.index = static_cast<int32_t>(row - W79E82X_Table);
  s.codeSize = static_cast<uint32_t>(s.Key("len="));
  s.dataSize = static_cast<uint32_t>(s.Key("ee="));
  const int32_t cfa = s.Key("cfa=");
  s.configAddress = cfa > 0 ? static_cast<uint32_t>(cfa) : kDefaultConfigAddress;
  const int32_t vcc = s.Key("vcc=");
  s.vccMv = vcc == kNominalMv ? kRunMv : vcc;
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

void W79E82X_Init(W79E82XState& s) {
  LoadFpgaBitstream(s.row->configuration);
  switch (s.index) {
    case 1: ShowChipInSocket(4, 28, 0, 0); break;
    case 2: ShowChipInSocket(6, 20, 0, 0); break;
    case 11: ShowChipPins(28); break;
    case 12: ShowChipPins(20); break;
    default: break;
  }
  W79e82RoutePins(s.row->gndPin, s.row->vccPin, s.row->vppPin, s.row->contactMask, s.vccMv);
}

ChipDescription W79E82X_Chip(const W79E82XState& s) {
  return W79e82Chip(s.codeSize, s.dataSize, s.row->gndPin, s.row->contactMask);
}

// --- Writer mode ----------------------------------------------------------------

// Lines idle, VCC on and checked before VPP reaches RST, the key. False
// (power off, ErrorFlag 1) on a weak supply.
bool Enter(const W79E82XState& s) {
  SetVccPin(0);
  for (uint8_t line : {7, 6, 1, 2, 3}) SetControlLine(line);
  ClearControlLine(4);
  ClearControlLine(5);
  SetVccPin(s.row->vccPin);
  if (!Mcs51SupplyHolds()) return false;
  SetVppPin(s.row->vppPin);
  WinbondKey(kKeyData, kKeyClock);
  FlushCommands();
  return true;
}

bool Open(const W79E82XState& s, uint32_t address, uint8_t command) {
  if (!Enter(s)) return false;
  WbSetAddress(address);
  WbCommand(command);
  return true;
}

WbArea Code(const W79E82XState& s) { return {0, s.codeSize, kBlock}; }
WbArea Data(const W79E82XState& s) { return {kDataStart, s.dataSize, kBlock, false}; }

// The code, and with `data` the data area after a new address; power off at the end.
bool CompareAreas(W79E82XState& s, WbPass pass, bool data) {
  if (!Open(s, 0, kWbReadCode)) return false;
  if (!WbReadArea(s.buffer, pass, Code(s), WbReadBlock)) return false;
  if (data && s.dataSize != 0) {
    WbSetAddress(kDataStart);
    WbCommand(kWbReadCode);
    if (!WbReadArea(s.buffer, pass, Data(s), WbReadBlock)) return false;
  }
  PowerDown();
  ShowProgress(-1);
  return true;
}

bool ReadConfig(const W79E82XState& s, uint8_t (&config)[2]);

// C7 programmed locks the code.
constexpr WbCodeLock kCodeLock{1, 0x80};

bool Locked(W79E82XState& s, uint8_t& config) {
  uint8_t read[2];
  if (!ReadConfig(s, read)) return false;
  config = read[kCodeLock.byte];
  return WbLocked(read, kCodeLock);
}

// A pass that read what a locked chip answers asks the configuration: a
// locked chip fails with the protection's message.
void Pass(W79E82XState& s, WbPass pass, bool data) {
  const bool passed = CompareAreas(s, pass, data);
  Mcs51PassNotLocked(s, PassShowsHidden(s.buffer, s.codeSize, Mcs51PassOf(pass), passed), Locked);
}

// --- Operations ----------------------------------------------------------------

// The data area is left out of the blank check.
void W79E82X_BlankCheck(W79E82XState& s) { Pass(s, WbPass::kBlankCheck, false); }
void W79E82X_Verify(W79E82XState& s) { Pass(s, WbPass::kVerify, true); }
void W79E82X_Read(W79E82XState& s) { Pass(s, WbPass::kRead, true); }

// The chip gives no status: code and data are read back.
void W79E82X_Write(W79E82XState& s) {
  if (!Open(s, 0, kWbProgramCode)) return;
  WbWriteArea(s.buffer, Code(s), kWriteFlush, WbProgramByte);
  if (s.dataSize != 0) {
    WbSetAddress(kDataStart);
    WbCommand(kWbProgramCode);
    WbWriteArea(s.buffer, Data(s), kWriteFlush, WbProgramByte);
  }
  PowerDown();
  ShowProgress(-1);
  W79E82X_Verify(s);
}

// The chip says nothing about its erase: the code is read back blank.
void W79E82X_Erase(W79E82XState& s) {
  if (!Open(s, 0, kWbErase)) return;
  WbEraseStrobe();
  FlushCommands();
  PowerDown();
  CompareAreas(s, WbPass::kBlankCheck, false);
}

bool ReadConfig(const W79E82XState& s, uint8_t (&config)[2]) {
  if (!Open(s, s.configAddress, kWbReadCode)) return false;
  uint8_t got[kBlock];
  WbReadBlock(2, got);
  PowerDown();
  config[0] = got[0];
  config[1] = got[1];
  return true;
}

// The company code; false (ErrorFlag) where no chip answers it.
bool Answers(const W79E82XState& s) {
  if (!Open(s, 0, kWbReadCompany)) return false;
  uint8_t got[kBlock];
  WbReadBlock(1, got);
  PowerDown();
  if (got[0] == kWinbondCompanyId) return true;
  FailWith(kMcs51NoAnswer);
  return false;
}

// Config1 and Config2 from the grid, read back. A bus no chip drives can read
// as the bytes asked: the chip answers its company code first.
void W79E82X_WriteConfig(W79E82XState& s) {
  const uint8_t wanted[2] = {static_cast<uint8_t>(s.arg[0]), static_cast<uint8_t>(s.arg[1])};
  if (!Answers(s)) return;
  if (!Open(s, s.configAddress, kWbProgramCode)) return;
  WbProgramByte(wanted[0]);
  WbProgramByte(wanted[1]);
  FlushCommands();
  PowerDown();
  uint8_t read[2];
  if (!ReadConfig(s, read)) return;
  if (read[0] != wanted[0] || read[1] != wanted[1]) FailWith(kWinbondConfigNotTaken);
}

void W79E82X_ReadConfig(W79E82XState& s) {
  uint8_t config[2];
  if (!ReadConfig(s, config)) return;
  WbTakeConfig(config, s.arg);
}

constexpr FamilyOp<W79E82XState> kW79E82XOps[] = {
    {kOpErase, W79E82X_Erase},   {kOpBlankCheck, W79E82X_BlankCheck},   {kOpWrite, W79E82X_Write},
    {kOpVerify, W79E82X_Verify}, {kOpWriteConfig, W79E82X_WriteConfig}, {kOpRead, W79E82X_Read},
    {kOpReadConfig, W79E82X_ReadConfig},
};
constexpr Family<W79E82XState> kW79E82XFamily{
    .keys = kW79E82XKeys,
    .choose = W79E82X_Choose,
    .setUp = W79E82X_Init,
    .chip = W79E82X_Chip,
    .lists = {.fixedList = kW79E82XList.data(), .configSets = kW79E82XGrid.data()},
    .ops = kW79E82XOps,
};

}  // namespace

const FamilyFacts W79E82X_Facts{1, static_cast<int32_t>(kRowCount - 1), kW79E82XKeys};

int32_t W79E82X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(W79E82X_State, kW79E82XFamily, op, buffer, arg, directives);
}
