// The one-time-programmable P87LP760/761/762 (1 and 2 KB) through their serial
// programming interface, in the socket (14, 16 and 20 pins) or, from model
// 3100, on the cable: blank check, byte-wise write, verify, read, the
// configuration word at 0xFD00/01, the 32-byte user area at 0xFCE0 and the
// identification at 0xFC30. The configuration shifts one interface byte per
// 0x2F and captures a byte read per 0x30; programming voltage goes to RST.
//
// There is no erase: a cell once programmed stays so, and verify is what finds
// a byte that did not take. The configuration word and the user area are read
// back after their writes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

#include "catalogue/device_keys.h"
#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "shell/pictures.h"

namespace {

// --- Chip table ----------------------------------------------------------------

struct Lp76Row {
  char name[30];
  const char* configuration;  // nullptr: no chip
  uint8_t vppPin;             // the chip's RST
  uint8_t vccPin;
  uint8_t gndPin;
  int32_t lastAddress;  // from len= at selection
  uint64_t contactMask;
};

constexpr uint64_t Pins(std::initializer_list<int> pins) {
  uint64_t mask = 0;
  for (int p : pins) mask |= uint64_t{1} << (p - 1);
  return mask;
}

constexpr Lp76Row Row(const char* name, const char* configuration, uint8_t vpp, uint8_t vcc, uint8_t gnd,
                      uint64_t mask) {
  Lp76Row row{{}, configuration, vpp, vcc, gnd, 0, mask};
  CopyName(row.name, name);
  return row;
}

constexpr Lp76Row kNoRow = Row("", nullptr, 0, 0, 0, 0);

// Rows 10 up serve models 3100 and later.
constexpr Lp76Row kPhi87lpRows[] = {
    kNoRow,
    Row("1: P87LP760  (1k)", "lp76x.bit", 9, 30, 10, Pins({9, 10, 30, 31, 32})),
    Row("2: P87LP761  (2k)", "lp76x.bit", 9, 30, 10, Pins({9, 10, 30, 31, 32})),
    Row("3: P87LP762  (2k)", "lp76x.bit", 9, 30, 10, Pins({9, 10, 30, 31, 32})),
    kNoRow,
    kNoRow,
    kNoRow,
    kNoRow,
    kNoRow,
    kNoRow,
    Row("1: P87LP76x  (1k)", "lp76xpIsp.bit", 22, 21, 0, 0),
    Row("11: P87LP760  (1k)", "lp76xp16.bit", 15, 24, 16, Pins({15, 16, 24, 25, 26})),
    Row("12: P87LP761  (2k)", "lp76xp16.bit", 15, 24, 16, Pins({15, 16, 24, 25, 26})),
    Row("13: P87LP762  (2k)", "lp76xp20.bit", 14, 25, 15, Pins({14, 15, 25, 26, 27})),
};
constexpr size_t kPhi87lpRowCount = std::size(kPhi87lpRows);
Lp76Row PHI87LP_Table[kPhi87lpRowCount];
constexpr int32_t kCableRow = 10;

struct Lp76State : FrameState {
  Lp76Row* row = nullptr;
  int32_t configWord = 0;
};
Lp76State PHI87LP_State;

constexpr uint32_t kBlock = 64;
constexpr int32_t kLargestCode = 0x7FF;

// len= is the last code address; blocks of 64 bytes end on it.
constexpr DeviceKey kPhi87lpKeys[] = {
    {"len=", KeyKind::kSize, 0, static_cast<int32_t>(kBlock) - 1, kLargestCode, true},
    {"pkg=", KeyKind::kVariant, 0, 0, 20, false},
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

constexpr uint32_t kIdAddress = 0xFC30;
constexpr uint8_t kMakerId = 0x15;
constexpr uint32_t kUserArea = 0xFCE0;
constexpr uint32_t kUserBytes = 32;
constexpr uint32_t kConfigAddress = 0xFD00;
constexpr uint8_t kSb2High = 0x80;  // bit 15 of the word, programmed to 0
constexpr int32_t kVppMv = 10800;
constexpr int32_t kVccMv = 5000;

const char* const kLegend20[] = {"1----Такт. на пин16(P0.5)", "9----Данн. на пин17(P0.4)", "7----Vdd   на пин15(VDD)",
                                 "8----Vpp   на пин4(RST) ",  "2----GND   на пин5(VSS)",   "end"};
const char* const kLegend16[] = {"1----Такт. на пин13(P0.5)", "9----Данн. на пин14(P0.4)", "7----Vdd   на пин12(VDD)",
                                 "8----Vpp   на пин3(RST) ",  "2----GND   на пин4(VSS)",   "end"};
const char* const kLegend14[] = {"1----Такт. на (P0.5)", "9----Данн. на (P0.4)", "7----VDD   на (VDD)",
                                 "8----VPP   на (RST) ",  "2----GND   на (VSS)",  "end"};

const char* const kPhi87lpList[] = {
    "$Fonc:",  "22 Пров.",  "23 Зпс. ",  "24 Сверка",   "25 Зп.Кфг",   "32 ЗпДопИнфо", "$DisTool:",
    "21,26,30,31,", "$Radio1:07,Генератор", "4-20MГц", "100KГц-4MГц", "32-100KГц", "Внутр. 6MГц", "?",
    "?",       "?",         "Внешний",   "$end",
};

const char* const kPhi87lpSets[] = {
    "0: ",
    "n=6/12 clock,v=1,a=0,b=3,0=12MГц,1=6MГц",
    "n=BOV2.5,v=1,a=0,b=4,0=3.8v,1=2.5v",
    "n=PRHI,l=1,v=1,a=0,b=5",
    "n=RPD(禁止复位脚),l=1,v=1,a=0,b=6",
    "n=WDTE(看门狗),l=1,v=1,a=0,b=7",
    "n=SB1(加密1),v=1,a=0,b=14",
    "n=SB2(加密2),v=1,a=0,b=15",
    "$end",
};

constexpr const char* kNoChip = "ИМС не нейдена!*没有连接器件！";
constexpr const char* kWrongChip = "Ошибка модели!*错误的型号!";
constexpr const char* kConfigFailed = "Ошибка записи конфигурации!*配置写入错误!";

// --- Interface bytes ---------------------------------------------------------------

constexpr uint8_t kSend = 0x2F;
constexpr uint8_t kCapture = 0x30;
constexpr uint8_t kPause = 0x19;

constexpr uint8_t kLoadAddressLow = 0x08;
constexpr uint8_t kLoadAddressHigh = 0x0A;
constexpr uint8_t kReadData = 0x04;
constexpr uint8_t kNextAddress = 0x06;
constexpr uint8_t kLoadData = 0x02;
constexpr uint8_t kProgramPulse = 0x0C;
constexpr uint8_t kProgramEnd = 0x0E;

uint8_t LocalReply[64];

void Send(uint8_t b) { PutCmd2(kSend, b); }
void SetAddress(uint32_t a) {
  Send(kLoadAddressLow);
  Send(static_cast<uint8_t>(a));
  Send(kLoadAddressHigh);
  Send(static_cast<uint8_t>(a >> 8));
}
void ReadByte() {
  Send(kReadData);
  PutCmd1(kCapture);
}
void NextAddress() { Send(kNextAddress); }
void ProgramByte(uint8_t b) {
  Send(kLoadData);
  Send(b);
  Send(kProgramPulse);
  for (int i = 0; i < 3; ++i) PutCmd1(kPause);
  Send(kProgramEnd);
}

// `n` bytes from `a` up, the chip stepping its address, into `to`.
void ReadRun(uint32_t a, uint32_t n, uint8_t* to) {
  SetAddress(a);
  for (uint32_t i = 0; i < n; ++i) {
    ReadByte();
    NextAddress();
  }
  FlushCommands();
  ReadReply64(to);
}

// --- Program mode ---------------------------------------------------------------

// VCC on and checked, then the programming voltage on RST: no high voltage
// reaches a chip without its supply. A weak supply ends with everything off.
bool PowerUp(const Lp76State& s) {
  SetGndPin(s.row->gndPin);
  SetVccPin(s.row->vccPin);
  SetPinLow(s.row->vppPin);
  FlushCommands();
  if (!CheckPower()) {
    PowerDown();
    return false;
  }
  SetVppPin(s.row->vppPin);
  SetPinHigh(s.row->vppPin);
  FlushCommands();
  return true;
}

// The two identification bytes into LocalReply; everything off after.
bool ReadIdBytes(const Lp76State& s) {
  if (!PowerUp(s)) return false;
  SetAddress(kIdAddress);
  ReadByte();
  SetAddress(kIdAddress + 1);
  ReadByte();
  ReadReply64(LocalReply);
  PowerDown();
  return true;
}

// A chip whose first identification byte is the maker's.
bool CheckId(const Lp76State& s) {
  if (!ReadIdBytes(s)) return false;
  if (LocalReply[0] == kMakerId) return true;
  FailWith(ChipIndex == kCableRow ? kNoChip : kWrongChip);
  return false;
}

bool Begin(const Lp76State& s) { return CheckId(s) && PowerUp(s); }

// --- Selection -------------------------------------------------------------------

bool Serves(const Lp76Row& row) { return row.configuration != nullptr; }

bool PHI87LP_Choose(Lp76State& s) {
  constexpr RowRule kNewerModels{
      .firstRow = 1, .shiftFromModel = 3100, .shiftBelow = 10, .shiftBy = 10, .cableVariant = 0};
  Lp76Row* row = SelectRow(s, PHI87LP_Table, kPhi87lpRows, Serves, kNewerModels);
  if (row == nullptr) return false;
  const int32_t last = s.Key("len=");
  if ((last + 1) % static_cast<int32_t>(kBlock) != 0)
    return Refuse(s, KeyRefusal("len=", last, "не конец блока 64 байт", "不是64字节块的末尾"));
  row->lastAddress = last;
  s.row = row;
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

void PHI87LP_Init(Lp76State& s) {
  LoadFpgaBitstream(s.row->configuration);
  const int32_t pkg = s.Key("pkg=");
  if (ChipIndex == kCableRow) {
    const char* const* legend = pkg == 20 ? kLegend20 : pkg == 16 ? kLegend16 : pkg == 14 ? kLegend14 : nullptr;
    if (legend != nullptr) ShowIspPicture(legend);
  } else if (ChipIndex > kCableRow) {
    ShowChipPins(pkg);
  } else if (pkg == 14 || pkg == 16 || pkg == 20) {
    ShowChipInSocket(pkg == 14 ? 8 : pkg == 16 ? 7 : 6, pkg, 0, 0);
  }
  GndPin = s.row->gndPin;
  SocketVccPin = s.row->vccPin;
  SocketVppPin = s.row->vppPin;
  SetVppLevel(kVppMv);
  SetVccLevel(kVccMv);
}

ChipDescription PHI87LP_Chip(const Lp76State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = s.row->lastAddress;
  chip.dataStart = static_cast<int32_t>(kUserArea);
  chip.dataSize = static_cast<int32_t>(kUserBytes);
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contactMask;
  return chip;
}

// --- Operations ------------------------------------------------------------------

enum class Pass { kBlankCheck, kVerify, kRead };

// 64-byte blocks from address 0, the chip stepping the address; only bytes of
// the chip are compared or copied.
void Blocks(Lp76State& s, Pass pass) {
  if (!Begin(s)) return;
  // With SB2 programmed the code reads 0xFF, which a pass would take for the
  // chip's code; the configuration word shows it.
  ReadRun(kConfigAddress + 1, 1, LocalReply);
  if ((LocalReply[0] & kSb2High) == 0) return FailLocked(LocalReply[0]);
  const auto last = static_cast<uint32_t>(s.row->lastAddress);
  SetAddress(0);
  for (uint32_t a = 0; a < last; a += kBlock) {
    if (pass != Pass::kRead) ShowProgress(static_cast<int32_t>(a));
    for (uint32_t i = 0; i < kBlock; ++i) {
      ReadByte();
      NextAddress();
    }
    FlushCommands();
    ReadReply64(LocalReply);
    const uint32_t n = std::min(kBlock, last + 1 - a);
    if (pass == Pass::kRead) {
      std::memcpy(s.buffer + a, LocalReply, n);
      ShowProgress(static_cast<int32_t>(a));
      continue;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t expected = pass == Pass::kBlankCheck ? 0xFF : s.buffer[a + i];
      if (LocalReply[i] != expected) {
        ShowProgress(static_cast<int32_t>(a + i));
        FailAt(a + i, LocalReply[i]);
        return;
      }
    }
  }
  ShowProgress(-1);
  PowerDown();
}

void PHI87LP_BlankCheck(Lp76State& s) { Blocks(s, Pass::kBlankCheck); }
void PHI87LP_Verify(Lp76State& s) { Blocks(s, Pass::kVerify); }
void PHI87LP_Read(Lp76State& s) { Blocks(s, Pass::kRead); }

// Every byte from 0 to the last address, 0xFF included, then read back.
void PHI87LP_Write(Lp76State& s) {
  if (!Begin(s)) return;
  const auto last = static_cast<uint32_t>(s.row->lastAddress);
  SetAddress(0);
  FlushCommands();
  for (uint32_t i = 0; i <= last; ++i) {
    ProgramByte(s.buffer[i]);
    NextAddress();
    if (i % 16 == 0) {
      FlushCommands();
      ShowProgress(static_cast<int32_t>(i));
    }
  }
  FlushCommands();
  ShowProgress(-1);
  PowerDown();
  PHI87LP_Verify(s);
}

void PHI87LP_ReadId(Lp76State& s) {
  if (!ReadIdBytes(s)) return;
  LastReadId[0] = LocalReply[0];
  LastReadId[1] = LocalReply[1];
  LastReadId[2] = 0;
  char text[16];
  std::snprintf(text, sizeof text, "%02x,%02x", unsigned(LocalReply[0]), unsigned(LocalReply[1]));
  LogLine(text);
}

// The word at 0xFD00 (low byte first) into the grid and the oscillator box.
void PHI87LP_ReadConfig(Lp76State& s) {
  if (!Begin(s)) return;
  ReadRun(kConfigAddress, 2, LocalReply);
  PowerDown();
  s.configWord = LocalReply[0] + 256 * LocalReply[1];
  char text[24];
  std::snprintf(text, sizeof text, "Config =%04x", unsigned(s.configWord));
  LogLine(text);
  s.arg[0] = s.configWord;
  s.arg[128] = s.configWord & 7;
}

// The grid's word with the oscillator choice in bits 0 to 2; read back after.
void PHI87LP_WriteConfig(Lp76State& s) {
  ShowProgress(0);
  s.configWord = (s.arg[0] & 0xFFFFF8) | (s.arg[128] & 7);
  // The word is read back, which a bus no chip drives could match: the chip
  // answers its maker's code first.
  if (!Begin(s)) return;
  const auto low = static_cast<uint8_t>(s.configWord);
  const auto high = static_cast<uint8_t>(s.configWord >> 8);
  SetAddress(kConfigAddress);
  ProgramByte(low);
  SetAddress(kConfigAddress + 1);
  ProgramByte(high);
  FlushCommands();
  ReadRun(kConfigAddress, 2, LocalReply);
  PowerDown();
  ShowProgress(-1);
  for (int i = 0; i < 2; ++i) {
    if (LocalReply[i] != (i == 0 ? low : high)) {
      FailWith(kConfigFailed);
      ErrorAddress = static_cast<int32_t>(kConfigAddress) + i;
      ErrorKind = kFailureAtAddress;
      ErrorValue = LocalReply[i];
      return;
    }
  }
}

// The 32 user bytes land at their own buffer offsets, and no further.
void PHI87LP_ReadData(Lp76State& s) {
  if (!PowerUp(s)) return;
  ReadRun(kUserArea, kUserBytes, LocalReply);
  std::memcpy(s.buffer + kUserArea, LocalReply, kUserBytes);
  PowerDown();
}

// The maker's byte first, as before the code: another chip's user area is not written.
void PHI87LP_WriteData(Lp76State& s) {
  if (!Begin(s)) return;
  SetAddress(kUserArea);
  FlushCommands();
  for (uint32_t i = 0; i < kUserBytes; ++i) {
    ProgramByte(s.buffer[kUserArea + i]);
    NextAddress();
  }
  FlushCommands();
  ReadRun(kUserArea, kUserBytes, LocalReply);
  for (uint32_t i = 0; i < kUserBytes; ++i) {
    if (LocalReply[i] != s.buffer[kUserArea + i]) {
      FailAt(kUserArea + i, LocalReply[i]);
      return;
    }
  }
  PowerDown();
}

constexpr FamilyOp<Lp76State> kPhi87lpOps[] = {
    {kOpBlankCheck, PHI87LP_BlankCheck}, {kOpWrite, PHI87LP_Write},       {kOpVerify, PHI87LP_Verify},
    {kOpWriteConfig, PHI87LP_WriteConfig}, {kOpRead, PHI87LP_Read},       {kOpReadId, PHI87LP_ReadId},
    {kOpReadConfig, PHI87LP_ReadConfig}, {kOpReadData, PHI87LP_ReadData}, {kOpWriteData, PHI87LP_WriteData},
};
constexpr Family<Lp76State> kPhi87lpFamily{
    .keys = kPhi87lpKeys,
    .choose = PHI87LP_Choose,
    .setUp = PHI87LP_Init,
    .chip = PHI87LP_Chip,
    .lists = {.fixedList = kPhi87lpList, .addressRange = false, .configSets = kPhi87lpSets},
    .ops = kPhi87lpOps,
};

}  // namespace

const FamilyFacts PHI87LP_Facts{0, static_cast<int32_t>(kPhi87lpRowCount - 1), kPhi87lpKeys};

// The buffer view names the data area the user area.
int32_t PHI87LP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  DataAreaLabel = "User: ";
  return RunFamilyEntry(PHI87LP_State, kPhi87lpFamily, op, buffer, arg, directives);
}
