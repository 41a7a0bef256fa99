// The STC89C52RC of the later date codes (8 KB code, boot area with its entry
// at 0xF800) in the socket or on the 44-pin adapter, through whole programmer
// ports: port 0 the data byte, port 1 the control pattern, port 2 the mode,
// ports 3 and 4 the address, a write to port 5 steps the chip's address. The
// earlier silicon of the same part number is STC89's.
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
#include "modules/mcs51/stc_parallel.h"
#include "shell/pictures.h"

namespace {

// Every row's reach is len= - 1; the rows only name the part.
constexpr Mcs51Row kStc89_09Rows[] = {
    AtmelRow("0: ", 0xFFFF),
    AtmelRow("1: ", 0),
    AtmelRow("2: STC89C52RC (8K+4K)", 0xF000),
};
constexpr size_t kStc89_09RowCount = std::size(kStc89_09Rows);
Mcs51Row STC89_09_Table[kStc89_09RowCount];

constexpr Mcs51Bus kNoPinBus{};
Mcs51State STC89_09_State{kNoPinBus};

constexpr DeviceKey kStc89_09Keys[] = {{"len=", KeyKind::kSize, 0, 1, 0x10000, true}};

constexpr Mcs51Placement kStc2009Dip40{"stc2009dip40.bit", Pin51::kGnd, Pin51::kVcc, Pin51::kEa, SocketPins(1, 40)};
constexpr Mcs51Placement kStc2009Adapter{"stc2009p44.bit", Pin51::kGnd, 42, 33, 0xFF'7FEF'FDFFull};

constexpr uint8_t kDataPort = 0;
constexpr uint8_t kControlPort = 1;
constexpr uint8_t kModePort = 2;
constexpr uint8_t kAddressLowPort = 3;
constexpr uint8_t kAddressHighPort = 4;
constexpr uint8_t kStepPort = 5;
constexpr uint8_t kCmdCapture = 0x01;  // port 0 into the next byte of the pending reply
constexpr uint8_t kCmdShortWait = 0x1A;
constexpr uint8_t kCmdByteWait = 0x1D;
constexpr uint8_t kCmdEraseWait = 0x19;
constexpr uint8_t kBusRegister = 0x16;  // firmware 5 and later

constexpr int32_t kReadVccMv = 3300;
constexpr int32_t kVccMv = 5000;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kPage = 256;
constexpr uint32_t kBootEntry = 0xF800;
constexpr uint8_t kBootEntryCode[] = {0x75, 0xE7, 0x20};  // MOV 0E7H,#20H
constexpr int kCheckBox = 2;
constexpr int32_t kCheckChoices = 2;
constexpr int32_t kSampledItem = 0;
constexpr uint32_t kBlankSampledStride = 8 * kBlock;
constexpr uint32_t kVerifySampledStride = 4 * kBlock;

constexpr const char* kBlankSampled = "Сверка выборочная: 64 байта из каждых 512!*抽样校验: 每512字节校验64字节!";
constexpr const char* kVerifySampled = "Сверка выборочная: 64 байта из каждых 256!*抽样校验: 每256字节校验64字节!";

// The full compare is the preselected item of the second box.
const char* const kStc89_09List[] = {"$Fonc:",
                                     "21 Стир.",
                                     "22 Пров.",
                                     "23 Зпс. ",
                                     "24 Сверка",
                                     "25 Зп.Кфг",
                                     "$DisTool:",
                                     "26,28,30,31,",
                                     "$Grid1:",
                                     STC89_OPTION_GRID,
                                     "$Radio1:03,ISP адрес",
                                     "EC00~FBFF(4K)",
                                     "F400~FBFF(2K)",
                                     "F800~FBFF(1K)",
                                     "НетISP   (0K)",
                                     "$Radio2:01,Реж. Сверки",
                                     "Скоростной",
                                     "Медленный",
                                     "$end"};

bool ServesAnyRow(const Mcs51Row&) { return true; }

bool STC89_09_Choose(Mcs51State& s) {
  if (SelectRow(s, STC89_09_Table, kStc89_09Rows, ServesAnyRow, RowRule{.firstRow = 0}) == nullptr) return false;
  s.lastAddress = static_cast<uint32_t>(s.Key("len=") - 1);
  return ChooseMcs51Placement(s, kStc2009Dip40, kStc2009Adapter);
}

void STC89_09_Init(Mcs51State& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetVppLevel(kVccMv);
  SetVccLevel(kVccMv);
}

ChipDescription STC89_09_Chip(const Mcs51State& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

void SetAddress(uint32_t a) {
  WritePort(kAddressLowPort, static_cast<uint8_t>(a));
  WritePort(kAddressHighPort, static_cast<uint8_t>(a >> 8));
}

void NextAddress() { WritePort(kStepPort, 0); }

void SetAllPorts(bool high) {
  const uint8_t v = high ? 0xFF : 0x00;
  WritePort(kModePort, v | 1);
  WritePort(kControlPort, v);
  SetAddress(high ? 0xFFFF : 0);
  WritePort(kDataPort, v);
}

void ShortWaits(int n) {
  for (int k = 0; k < n; ++k) PutCmd1(kCmdShortWait);
  FlushCommands();
}

void SetBusRegister(uint8_t v) {
  if (FirmwareMajor() >= '5') WriteRegister(kBusRegister, v);
}

// Supply on at `vccMv` and checked; false, with everything off, when weak.
bool PowerOn() {
  SetVccPin(SocketVccPin);
  FlushCommands();
  if (CheckPower()) return true;
  PowerDown();
  SetAllPorts(false);
  FlushCommands();
  return false;
}

void PowerOff() {
  PowerDown();
  SetAllPorts(false);
  FlushCommands();
}

bool EnterRead() {
  SetVccLevel(kReadVccMv);
  WritePort(kDataPort, 0xFF);
  SetBusRegister(0x80);
  WritePort(kControlPort, 0xF3);
  WritePort(kModePort, 0x0D);
  return PowerOn();
}

void ReadStrobe() {
  WritePort(kControlPort, 0xF2);
  PutCmd1(kCmdCapture);
  WritePort(kControlPort, 0xF3);
  NextAddress();
}

void FetchBlock(FrameState&, uint32_t offset) {
  SetAddress(offset);
  for (uint32_t i = 0; i < kBlock; ++i) ReadStrobe();
  ReadReply64(ReplyBuffer);
}

void ProgramWith(uint8_t b, const uint8_t (&control)[5]) {
  WritePort(kDataPort, b);
  WritePort(kControlPort, control[0]);
  WritePort(kControlPort, control[1]);
  WritePort(kControlPort, control[2]);
  PutCmd1(kCmdByteWait);
  WritePort(kControlPort, control[3]);
  WritePort(kControlPort, control[4]);
}

void ProgramCodeByte(uint8_t b) { ProgramWith(b, {0xCB, 0xC9, 0xD9, 0xC1, 0xC3}); }
void ProgramOptionByte(uint8_t b) { ProgramWith(b, {0x4B, 0x49, 0x59, 0x41, 0x43}); }

// Code program mode at 5 V from address `from`, the supply checked.
bool EnterCodeProgram(uint32_t from) {
  SetVccLevel(kVccMv);
  SetBusRegister(0);
  WritePort(kModePort, 0x0D);
  WritePort(kControlPort, 0xA3);
  if (!PowerOn()) return false;
  SetAddress(from);
  FlushCommands();
  return true;
}

// Reads, or compares every byte; the operator may choose to sample one block
// in every `sampled` bytes, and the result line then says so.
bool Pass(Mcs51State& s, StcPass pass, uint32_t sampled) {
  int32_t item = 1;
  if (pass != StcPass::kRead && !ItemChosen(s, kCheckBox, kCheckChoices, item)) return false;
  const bool sampling = item == kSampledItem;
  if (!EnterRead()) return false;
  if (!StcReadBlocks(s, pass, {.last = s.lastAddress, .stride = sampling ? sampled : kBlock, .fetch = FetchBlock})) {
    SetAllPorts(false);
    FlushCommands();
    return false;
  }
  PowerOff();
  if (sampling) LogLine(pass == StcPass::kBlankCheck ? kBlankSampled : kVerifySampled);
  return true;
}

void STC89_09_Read(Mcs51State& s) { Pass(s, StcPass::kRead, kBlock); }
void STC89_09_BlankCheck(Mcs51State& s) { Pass(s, StcPass::kBlankCheck, kBlankSampledStride); }
void STC89_09_Verify(Mcs51State& s) { Pass(s, StcPass::kVerify, kVerifySampledStride); }

// The address is set once; the chip steps it after every byte. The chip gives
// no status: the code is read back as verify reads it.
void STC89_09_Write(Mcs51State& s) {
  if (!EnterCodeProgram(0)) return;
  for (uint64_t a = 0; a <= s.lastAddress; a += kPage) {
    const uint32_t page = static_cast<uint32_t>(a);
    WritePort(kControlPort, 0xC3);
    ShowProgress(static_cast<int32_t>(page));
    WritePort(kModePort, 0x0D);
    for (uint32_t j = 0; j < kPage && page + j <= s.lastAddress; ++j) {
      ProgramCodeByte(s.buffer[page + j]);
      NextAddress();
    }
    WritePort(kModePort, 0x0B);
    WritePort(kControlPort, 0xA5);
    FlushCommands();
  }
  ShowProgress(-1);
  PowerOff();
  STC89_09_Verify(s);
}

// The whole chip; it says nothing of its erase, so the code is read back blank
// in full whatever the check box says.
void STC89_09_Erase(Mcs51State& s) {
  ShowProgress(0);
  SetVccLevel(kVccMv);
  SetBusRegister(0);
  SetAddress(0xFFFF);
  WritePort(kDataPort, 0xFF);
  WritePort(kModePort, 0x0B);
  WritePort(kControlPort, 0x73);
  if (!PowerOn()) return;
  ShortWaits(50);
  WritePort(kModePort, 0x0D);
  WritePort(kControlPort, 0x85);
  ShortWaits(250);
  ShowProgress(static_cast<int32_t>(s.lastAddress / 2));
  WritePort(kControlPort, 0x81);
  PutCmd1(kCmdEraseWait);
  WritePort(kControlPort, 0x83);
  WritePort(kModePort, 0x0B);
  ShortWaits(1);
  SetAllPorts(false);
  ShortWaits(250);
  SetAllPorts(true);
  ShowProgress(-1);
  PowerOff();
  if (!EnterRead()) return;
  if (!StcReadBlocks(s, StcPass::kBlankCheck, {.last = s.lastAddress, .fetch = FetchBlock})) {
    SetAllPorts(false);
    FlushCommands();
    return;
  }
  PowerOff();
}

// The option bytes and the boot-area entry, as op 29 gathers them.
struct StcOptions {
  uint8_t option[2];
  uint8_t entry[3];
};

// Two power sessions, one reply: the option bytes, then the three bytes at 0xF800.
bool ReadOptions(StcOptions& out) {
  SetVccLevel(kVccMv);
  WritePort(kModePort, 0x0D);
  WritePort(kControlPort, 0x73);
  if (!PowerOn()) return false;
  WritePort(kDataPort, 0xFF);
  SetAddress(0);
  WritePort(kControlPort, 0x72);
  PutCmd1(kCmdCapture);
  WritePort(kControlPort, 0x73);
  NextAddress();
  WritePort(kControlPort, 0x72);
  PutCmd1(kCmdCapture);
  WritePort(kControlPort, 0x73);
  SetVccPin(0);
  SetVccLevel(kReadVccMv);
  WritePort(kDataPort, 0xFF);
  SetBusRegister(0x80);
  WritePort(kControlPort, 0xF3);
  WritePort(kModePort, 0x0D);
  SetVccPin(SocketVccPin);
  SetAddress(kBootEntry);
  for (int k = 0; k < 3; ++k) ReadStrobe();
  PowerDown();
  SetAllPorts(false);
  ReadReply64(ReplyBuffer);
  out = {{ReplyBuffer[0], ReplyBuffer[1]}, {ReplyBuffer[2], ReplyBuffer[3], ReplyBuffer[4]}};
  char text[48];
  std::snprintf(text, sizeof text, "ISP CODE %04x: %02x,%02x,%02x", kBootEntry, out.entry[0], out.entry[1],
                out.entry[2]);
  LogLine(text);
  return true;
}

void STC89_09_ReadConfig(Mcs51State& s) {
  StcOptions read;
  if (!ReadOptions(read)) return;
  s.arg[0] = read.option[0];
  s.arg[1] = read.option[1];
}

// On a part whose code ends below the boot area, the boot area is set to the
// one at 0xF800 and its entry is written there. Read back: the chip gives no status.
void STC89_09_WriteConfig(Mcs51State& s) {
  const bool bootEntry = s.lastAddress < kBootEntry;
  if (bootEntry) s.arg[0] = (s.arg[0] & ~0x30) | 0x20;
  const uint8_t b0 = static_cast<uint8_t>(s.arg[0]);
  const uint8_t b1 = static_cast<uint8_t>(s.arg[1]);
  SetVccLevel(kVccMv);
  SetBusRegister(0);
  WritePort(kModePort, 0x05);
  WritePort(kControlPort, 0x43);
  if (!PowerOn()) return;
  SetAddress(0);
  ProgramOptionByte(b0);
  NextAddress();
  ProgramOptionByte(b1);
  SetVccPin(0);
  if (bootEntry) {
    WritePort(kModePort, 0x0D);
    WritePort(kControlPort, 0xA3);
    SetVccPin(SocketVccPin);
    SetAddress(kBootEntry);
    WritePort(kModePort, 0x0D);
    for (uint8_t b : kBootEntryCode) {
      ProgramCodeByte(b);
      NextAddress();
    }
    WritePort(kModePort, 0x0B);
    WritePort(kControlPort, 0xA5);
  }
  PowerOff();

  StcOptions read;
  if (!ReadOptions(read)) return;
  if (read.option[0] != b0 || read.option[1] != b1) {
    LogLine(kStcOptionsNotTaken);
    FailAt(read.option[0] != b0 ? 0 : 1, read.option[0] != b0 ? read.option[0] : read.option[1]);
    return;
  }
  for (size_t k = 0; bootEntry && k < std::size(kBootEntryCode); ++k) {
    if (read.entry[k] == kBootEntryCode[k]) continue;
    LogLine(kStcOptionsNotTaken);
    FailAt(kBootEntry + k, read.entry[k]);
    return;
  }
}

constexpr FamilyOp<Mcs51State> kStc89_09Ops[] = {
    {kOpErase, STC89_09_Erase},   {kOpBlankCheck, STC89_09_BlankCheck},     {kOpWrite, STC89_09_Write},
    {kOpVerify, STC89_09_Verify}, {kOpWriteConfig, STC89_09_WriteConfig}, {kOpRead, STC89_09_Read},
    {kOpReadConfig, STC89_09_ReadConfig},
};
constexpr Family<Mcs51State> kStc89_09Family{
    .keys = kStc89_09Keys,
    .choose = STC89_09_Choose,
    .setUp = STC89_09_Init,
    .chip = STC89_09_Chip,
    .lists = {.fixedList = kStc89_09List},
    .ops = kStc89_09Ops,
};

}  // namespace

const FamilyFacts STC89_09_Facts{0, static_cast<int32_t>(kStc89_09RowCount - 1), kStc89_09Keys};

int32_t STC89_09_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(STC89_09_State, kStc89_09Family, op, buffer, arg, directives);
}
