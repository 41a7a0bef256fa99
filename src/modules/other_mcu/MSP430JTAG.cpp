// MSP430 microcontrollers over their 4-wire JTAG port, on the in-circuit cable
// (row 0) or as a 20-pin chip in the socket (row 1): identification and a read
// of the first 64 bytes of the information memory. The configuration exposes
// TCK, TDI (which also carries the CPU's TCLK between scans), TMS and the
// chip's RST and TEST as control lines 1 to 5, each signal at logic 0 while its
// line is set; every clock edge is one queued command, and the TDO bits of the
// last scan come back as one 16-bit word. Erase, blank check, write, verify,
// protect and the configuration read are not available: they fail at once and
// send nothing.
//
// On the cable the target board feeds the chip. In the socket nothing else
// would, so the chip gets VCC on its supply pin, checked before any line moves,
// and every operation ends with VPP, then VCC, off.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "catalogue/device_keys.h"
#include "ground/contract.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/shared_routines.h"
#include "shell/pictures.h"

namespace {

// --- Chip table ----------------------------------------------------------------

struct Msp430Row {
  char name[16];
  const char* configuration;
  int32_t gndPin;
  int32_t vccPin;  // 0: the target board feeds the chip
  int32_t lastAddress;  // from len= at selection
  uint64_t contactMask;
  int32_t dataSize;
};

constexpr Msp430Row Row(const char* name, const char* configuration, int32_t gnd, int32_t vcc, uint64_t mask) {
  Msp430Row row{{}, configuration, gnd, vcc, 0x7FF, mask, 0};
  CopyName(row.name, name);
  return row;
}

// The 20-pin parts (TEST pin 1, VCC pin 2, VSS pin 4) sit from row 11: VSS on
// socket pin 14, VCC on socket pin 12. Socket pin 11 is TEST, which must not be
// grounded: held low it keeps the JTAG pins as port pins.
constexpr Msp430Row kMsp430Rows[] = {
    Row("MSP430jtag", "Jtag430isp.bit", 0, 0, 0),
    Row("20PIN", "JtagMsp430Dip20.bit", 14, 12, SocketPins(11, 30)),
};
constexpr size_t kMsp430RowCount = std::size(kMsp430Rows);
Msp430Row MSP430JTAG_Table[kMsp430RowCount];

struct Msp430State : FrameState {
  Msp430Row* row = nullptr;
  int tclk = 0;  // the TCLK level TDI goes back to after a scan
};
Msp430State MSP430JTAG_State;

// The parts run from 1.8 to 3.6 V and write their flash from 2.2 or 2.7 V;
// 4.1 V is their absolute limit, so no 5 V default.
constexpr int32_t kDefaultVccMv = 3000;
// The level the fuse is blown at: the parts' published 6.0-7.0 V. No operation
// switches it on, but a level set is a level that may reach the TEST pin.
constexpr int32_t kFuseBlowMv = 6500;

constexpr DeviceKey kMsp430Keys[] = {
    {"len=", KeyKind::kSize, 0, 1, 0x10000, true},
    {"vcc=", KeyKind::kVoltage, kDefaultVccMv, 1800, 3600, false},
    {"vpp=", KeyKind::kVoltage, kFuseBlowMv, 6000, 7000, false},
    {"pkg=", KeyKind::kVariant, 0, 0, 64, false},  // 0: show the cable's wiring
};

const char* const kCableLegend[] = {"1----TCK (57)",  "5----TMS (56)", "9----TDI (55)",  "3----TDO (54)",
                                    "2----GND (63)",  "4----VCC (1)",  "7----RESET(58)", "end"};

// Erase, blank check, write, verify and protect stay in the Go list, so that a
// Go run stops at its first step with the refusal instead of passing over it.
const char* const kMsp430List[] = {"$Fonc:",    "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка",
                                   "26 Защ.",   "$DisTool:", "21,22,23,24,25,26,29,30,31,", "$end"};

constexpr const char* kNotServed = kTextChipNotServed;
constexpr const char* kFuseBlown = "Ошибка: фуз не прошит!*JTAG 接口被禁止!";
constexpr const char* kNotSynchronised = "ЦПУ не синхронизирован!*CPU未同步!";

// --- JTAG signals ----------------------------------------------------------------

constexpr uint8_t kTck = 1;
constexpr uint8_t kTdi = 2;
constexpr uint8_t kTms = 3;
constexpr uint8_t kRst = 4;
constexpr uint8_t kTest = 5;
constexpr uint8_t kTdoLow = 0x01;
constexpr uint8_t kTdoHigh = 0x02;
constexpr int32_t kLongWaitSteps = 10;

// JTAG instructions, most significant bit shifted first.
constexpr uint16_t kIrCntrlSig16 = 0xC8;
constexpr uint16_t kIrCntrlSigCapture = 0x28;
constexpr uint16_t kIrData16 = 0x82;
constexpr uint16_t kIrDataQuick = 0xC2;
constexpr uint16_t kIrAddr16 = 0xC1;
constexpr uint16_t kIrAddrCapture = 0x21;
constexpr uint16_t kIrDataToAddr = 0xA1;
constexpr uint8_t kJtagId = 0x89;

// Control-signal register values and bits.
constexpr uint16_t kCpuReleased = 0x2401;
constexpr uint16_t kCpuHaltedRead = 0x2409;
constexpr uint16_t kCpuHaltedWrite = 0x2408;
constexpr uint16_t kLowByteReleased = 0x3401;
constexpr uint16_t kPowerUpClear = 0x2C01;
constexpr uint16_t kInstructionLoad = 0x0080;
constexpr uint16_t kCpuSynchronised = 0x0200;
constexpr uint16_t kFuseProbe = 0xAAAA;
constexpr uint16_t kFuseBlownAnswer = 0x5555;
constexpr uint16_t kMovToPc = 0x4030;  // MOV #x, PC
constexpr uint16_t kJumpToSelf = 0x3FFF;
constexpr int kFuseReads = 3;
constexpr int kMostPolls = 50;

constexpr uint16_t kDeviceTypeAddress = 0x0FF0;
constexpr uint16_t kWatchdogControl = 0x0120;
constexpr uint16_t kWatchdogHold = 0x5A80;
constexpr uint16_t kInformationMemory = 0x1000;
constexpr int kInformationWords = 32;

void Low(uint8_t line) { SetControlLine(line); }
void High(uint8_t line) { ClearControlLine(line); }
void Pulse() {
  Low(kTck);
  High(kTck);
}

void SetTclk(Msp430State& s) {
  High(kTdi);
  s.tclk = 1;
}
void ClearTclk(Msp430State& s) {
  Low(kTdi);
  s.tclk = 0;
}

uint16_t ReadTdoWord() {
  PutCmd1(kTdoLow);
  PutCmd1(kTdoHigh);
  uint8_t reply[64];
  ReadReply64(reply);
  return static_cast<uint16_t>(reply[1] << 8 | reply[0]);
}

// `count` bits of `data` from its top bit, TMS high on the last; then TDI back
// to TCLK, Update and Run-Test/Idle. The word TDO gave.
uint16_t Shift(Msp430State& s, int count, uint16_t data) {
  const uint16_t top = static_cast<uint16_t>(1u << (count - 1));
  for (int i = 0; i < count; ++i) {
    if ((data & top) != 0) {
      High(kTdi);
    } else {
      Low(kTdi);
    }
    data = static_cast<uint16_t>(data << 1);
    if (i == count - 1) High(kTms);
    Pulse();
  }
  if (s.tclk != 0) {
    SetTclk(s);
  } else {
    ClearTclk(s);
  }
  Pulse();
  Low(kTms);
  Pulse();
  return ReadTdoWord();
}

// The instruction register's capture is the JTAG identification.
uint8_t ShiftIr(Msp430State& s, uint16_t instruction) {
  High(kTms);
  Pulse();
  Pulse();
  Low(kTms);
  Pulse();
  Pulse();
  return static_cast<uint8_t>(Shift(s, 8, instruction));
}

uint16_t ShiftDr16(Msp430State& s, uint16_t value) {
  High(kTms);
  Pulse();
  Low(kTms);
  Pulse();
  Pulse();
  return Shift(s, 16, value);
}

void LogValue(const char* text, uint16_t value) {
  char line[64];
  std::snprintf(line, sizeof line, "%s %04x", text, value);
  LogLine(line);
}

// --- Access sequences -----------------------------------------------------------

// RST pulsed low, then RST and TEST high (TEST high gives the shared pins to JTAG).
void PrepareLines() {
  SetPullUps(1);
  Low(kRst);
  WaitSteps(kLongWaitSteps);
  High(kRst);
  High(kTest);
}

// Test-Logic-Reset, Run-Test/Idle, then the TMS edges that run the fuse check.
// TDI is left at 1, and so is the TCLK level it stands for.
void ResetTap(Msp430State& s) {
  SetTclk(s);
  High(kTms);
  High(kTck);
  for (int i = 0; i < 6; ++i) Pulse();
  Low(kTck);
  Low(kTms);
  High(kTck);
  Low(kTms);
  High(kTms);
  Low(kTms);
  High(kTms);
  FlushCommands();
}

// False with the fuse message when three reads say the fuse is blown; each
// value read is logged when `show`.
bool FuseIntact(Msp430State& s, bool show) {
  for (int k = 0; k < kFuseReads; ++k) {
    ShiftIr(s, kIrCntrlSigCapture);
    const uint16_t v = ShiftDr16(s, kFuseProbe);
    if (show) LogValue("Знач.прош.фуз:", v);
    if (v != kFuseBlownAnswer) return true;
  }
  LogLine(kFuseBlown);
  return false;
}

// An instruction scan that does not give the identification reaches no MSP430
// (an empty socket, a cable to nothing): said with the value read.
bool ScanIr(Msp430State& s, uint16_t instruction) {
  const uint8_t id = ShiftIr(s, instruction);
  if (id == kJtagId) return true;
  LogValue("JTAG ID:", id);
  return false;
}

// The CPU at an instruction fetch; a CPU that never gets there fails the caller.
bool WaitInstrFetch(Msp430State& s) {
  if (!ScanIr(s, kIrCntrlSigCapture)) return false;
  uint16_t v = 0;
  for (int k = 0; k < kMostPolls; ++k) {
    v = ShiftDr16(s, 0);
    if ((v & kInstructionLoad) != 0) return true;
    ClearTclk(s);
    SetTclk(s);
  }
  LogValue("Ошибка команд :", v);
  return false;
}

bool LoadPc(Msp430State& s, uint16_t address) {
  if (!WaitInstrFetch(s)) return false;
  ShiftIr(s, kIrCntrlSig16);
  ShiftDr16(s, kLowByteReleased);
  ShiftIr(s, kIrData16);
  ShiftDr16(s, kMovToPc);
  ClearTclk(s);
  SetTclk(s);
  ShiftDr16(s, address);
  ClearTclk(s);
  ShiftIr(s, kIrAddrCapture);
  SetTclk(s);
  ClearTclk(s);
  ShiftIr(s, kIrCntrlSig16);
  ShiftDr16(s, kCpuReleased);
  return true;
}

bool StopCpu(Msp430State& s) {
  if (!WaitInstrFetch(s)) return false;
  ShiftIr(s, kIrData16);
  ShiftDr16(s, kJumpToSelf);
  ClearTclk(s);
  ShiftIr(s, kIrCntrlSig16);
  ShiftDr16(s, kCpuHaltedRead);
  SetTclk(s);
  return true;
}

void RunCpu(Msp430State& s) {
  ClearTclk(s);
  ShiftIr(s, kIrCntrlSig16);
  ShiftDr16(s, kCpuReleased);
  ShiftIr(s, kIrAddrCapture);
  SetTclk(s);
}

bool ReadWord(Msp430State& s, uint16_t address, uint16_t& value) {
  if (!StopCpu(s)) return false;
  ClearTclk(s);
  ShiftIr(s, kIrCntrlSig16);
  ShiftDr16(s, kCpuHaltedRead);
  ShiftIr(s, kIrAddr16);
  ShiftDr16(s, address);
  ShiftIr(s, kIrDataToAddr);
  SetTclk(s);
  ClearTclk(s);
  value = ShiftDr16(s, 0);
  RunCpu(s);
  return true;
}

bool WriteWord(Msp430State& s, uint16_t address, uint16_t value) {
  if (!StopCpu(s)) return false;
  ClearTclk(s);
  ShiftIr(s, kIrCntrlSig16);
  ShiftDr16(s, kCpuHaltedWrite);
  ShiftIr(s, kIrAddr16);
  ShiftDr16(s, address);
  ShiftIr(s, kIrDataToAddr);
  ShiftDr16(s, value);
  SetTclk(s);
  RunCpu(s);
  return true;
}

// A power-up clear, then the watchdog held so the CPU does not reset under us.
bool PowerUpClear(Msp430State& s) {
  ShiftIr(s, kIrCntrlSig16);
  ShiftDr16(s, kPowerUpClear);
  ShiftDr16(s, kCpuReleased);
  ClearTclk(s);
  SetTclk(s);
  ClearTclk(s);
  SetTclk(s);
  ClearTclk(s);
  const uint8_t id = ShiftIr(s, kIrAddrCapture);
  SetTclk(s);
  if (!WriteWord(s, kWatchdogControl, kWatchdogHold)) return false;
  if (id == kJtagId) return true;
  LogValue("JTAG ID:", id);
  return false;
}

// Supply (in the socket) on and checked, then the lines and the TAP.
bool Begin(Msp430State& s) {
  if (s.row->vccPin != 0) {
    SetVccPin(s.row->vccPin);
    if (!CheckPower()) {
      PowerDown();
      return false;
    }
  }
  PrepareLines();
  ResetTap(s);
  return true;
}

void Fail() {
  PowerDown();
  ErrorFlag = 1;
}

// --- Selection -------------------------------------------------------------------

bool Routes(int (*at)(int), int pin) {
  for (int i = 0; i < 64 && at(i) != 0; ++i)
    if (at(i) == pin) return true;
  return false;
}

bool MSP430JTAG_Choose(Msp430State& s) {
  // Row 0 is the cable, not a placeholder; variants 2 and 3 have no row.
  Msp430Row* row = SelectRow<Msp430Row>(s, MSP430JTAG_Table, kMsp430Rows, nullptr, RowRule{.firstRow = 0});
  if (row == nullptr) return false;
  // A socket row whose supply or ground the programmer cannot switch would leave
  // the chip unpowered.
  const std::string model = std::to_string(Model());
  if (row->vccPin != 0 && !Routes(VccPinAt, row->vccPin)) {
    const std::string what = "VCC " + std::to_string(row->vccPin);
    return Refuse(s, Refusal(what + " (модель " + model + ")", what + " (型号 " + model + ")"));
  }
  if (row->gndPin != 0 && !Routes(GndPinAt, row->gndPin)) {
    const std::string what = "GND " + std::to_string(row->gndPin);
    return Refuse(s, Refusal(what + " (модель " + model + ")", what + " (型号 " + model + ")"));
  }
  row->lastAddress = s.Key("len=") - 1;
  s.row = row;
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

void MSP430JTAG_Init(Msp430State& s) {
  PutCmd2(0x4A, 8);
  PutCmd2(0x4B, 8);
  LoadFpgaBitstream(s.row->configuration);
  SetGndPin(s.row->gndPin);
  SetVccLevel(s.Key("vcc="));
  SetVppLevel(s.Key("vpp="));
  if (s.Key("pkg=") == 0) ShowIspPicture(kCableLegend);
  s.tclk = 0;
}

ChipDescription MSP430JTAG_Chip(const Msp430State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = s.row->lastAddress;
  chip.dataStart = s.row->lastAddress + 1;
  chip.dataSize = s.row->dataSize;
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contactMask;
  return chip;
}

// --- Operations --------------------------------------------------------------------

void MSP430JTAG_NotServed(Msp430State&) { FailWith(kNotServed); }

// Fuse, JTAG identification, the device type word, then a power-up clear.
void MSP430JTAG_ReadId(Msp430State& s) {
  if (!Begin(s)) return;
  if (!FuseIntact(s, true)) return Fail();
  ShiftIr(s, kIrCntrlSig16);
  ShiftDr16(s, kCpuReleased);
  const uint8_t id = ShiftIr(s, kIrCntrlSigCapture);
  LogValue("JTAG ID:", id);
  if (id != kJtagId) return Fail();
  bool synchronised = false;
  for (int k = 0; k < kMostPolls && !synchronised; ++k)
    synchronised = (ShiftDr16(s, 0) & kCpuSynchronised) != 0;
  if (!synchronised) {
    LogLine(kNotSynchronised);
    return Fail();
  }
  uint16_t type = 0;
  if (!ReadWord(s, kDeviceTypeAddress, type)) return Fail();
  LogValue("Тип уст-ва:", type);
  if (!PowerUpClear(s)) return Fail();
  PowerDown();
}

// 32 words of the information memory by quick reads into buffer offsets 0 to
// 63; the buffer takes them only when the whole read went through. A blown
// fuse leaves every data register a bypass that reads 0: checked first.
void MSP430JTAG_Read(Msp430State& s) {
  if (!Begin(s)) return;
  if (!FuseIntact(s, false) || !LoadPc(s, kInformationMemory - 4) || !StopCpu(s)) return Fail();
  ClearTclk(s);
  ShiftIr(s, kIrCntrlSig16);
  ShiftDr16(s, kCpuHaltedRead);
  ShiftIr(s, kIrDataQuick);
  uint8_t image[2 * kInformationWords];
  for (int k = 0; k < kInformationWords; ++k) {
    SetTclk(s);
    ClearTclk(s);
    const uint16_t v = ShiftDr16(s, 0);
    image[2 * k] = static_cast<uint8_t>(v);
    image[2 * k + 1] = static_cast<uint8_t>(v >> 8);
  }
  RunCpu(s);
  PowerDown();
  std::memcpy(s.buffer, image, sizeof image);
}

constexpr FamilyOp<Msp430State> kMsp430Ops[] = {
    {kOpErase, MSP430JTAG_NotServed},   {kOpBlankCheck, MSP430JTAG_NotServed}, {kOpWrite, MSP430JTAG_NotServed},
    {kOpVerify, MSP430JTAG_NotServed},  {kOpProtect, MSP430JTAG_NotServed},    {kOpReadConfig, MSP430JTAG_NotServed},
    {kOpRead, MSP430JTAG_Read},         {kOpReadId, MSP430JTAG_ReadId},
};

constexpr Family<Msp430State> kMsp430Family{
    .keys = kMsp430Keys,
    .choose = MSP430JTAG_Choose,
    .setUp = MSP430JTAG_Init,
    .chip = MSP430JTAG_Chip,
    .lists = {.fixedList = kMsp430List},
    .ops = kMsp430Ops,
};

}  // namespace

const FamilyFacts MSP430JTAG_Facts{0, static_cast<int32_t>(kMsp430RowCount - 1), kMsp430Keys};

int32_t MSP430JTAG_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(MSP430JTAG_State, kMsp430Family, op, buffer, arg, directives);
}
