// PIC17C42, 42A, 43 and 44 EPROM and OTP parts (16-bit words) in the 40-pin
// socket or the 44-pin adapters: sizes, package and contact mask from the
// device line. A word is latched on ports 0 (high byte) and 1 (low byte) and
// gets one programming pulse; the chip needs its clock in program mode.
//
// The configuration lives in sixteen locations at 0xFE00: a pulse at 0xFE00 + k
// programs bit k to 0, so the write pulses the locations whose wanted bit is 0,
// and always those of PM0 and bits 7..14 (the microcontroller modes). A read
// gives bits 0..7 in the low byte at 0xFE00 and bits 8..15 in the low byte at
// 0xFE08.
#include <cstdio>

#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/pic_parallel.h"
#include "shell/pictures.h"

namespace {

// The lines of the PIC17 configurations: 2 the programming pulse (low), 3 the
// latch and word strobe, 4 the bus (set: the programmer drives ports 0 and 1,
// cleared: the chip does), 5 the clock below firmware 5 (cleared: on).
constexpr uint8_t kPulseLine = 2;
constexpr uint8_t kStrobeLine = 3;
constexpr uint8_t kBusLine = 4;
constexpr uint8_t kClockLine = 5;
constexpr uint8_t kHighPort = 0;
constexpr uint8_t kLowPort = 1;
constexpr uint8_t kPortsAtEntry = 0xE1;
constexpr uint8_t kSampleHigh = 0x02;
constexpr uint8_t kSampleLow = 0x01;
constexpr uint8_t kSettle = 0x00;
constexpr uint32_t kWordsPerFlush = 8;
constexpr uint32_t kReplyBytes = 64;

constexpr uint16_t kConfigAddress = 0xFE00;
constexpr int kConfigLocations = 16;
// Locations pulsed whatever the word says: PM0 and bits 7..14.
constexpr uint16_t kAlwaysProgrammed = 0x7F90;
// The bits the chip has: FOSC0/1, WDTPS0/1, PM0, PM1, PM2 (the others read 1).
constexpr uint16_t kConfigImplemented = 0x805F;
// PM2, PM1, PM0 all programmed: the code-protected microcontroller mode.
constexpr uint16_t kProcessorModes = 0x8050;
// MCLR at 12.75 to 13.25 V.
constexpr int32_t kVppMv = 13000;
constexpr int32_t kSupplyMv = 5000;

// A placement of pkg=: picture, configuration, pins, and OSC1's socket pin.
struct Placement {
  int32_t code;
  int32_t fromModel;   // 0: any
  int32_t belowModel;  // 0: any
  const char* configuration;
  const char* picture;  // ShowPackagePicture; nullptr: the chip in the socket
  int8_t vpp;
  int8_t vcc;
  int8_t gnd;
  int8_t clock;
};

constexpr Placement kPlacements[] = {
    // Turned end for end: chip pin n on socket pin n + 20, pins 21..40 on 1..20.
    {40, 0, 3100, "pic17dip40.bit", nullptr, 12, 21, 30, 39},
    {40, 3100, 0, "pic17dip40std.bit", nullptr, 32, 1, 10, 19},
    {45, 0, 0, "pic17TQFP44.bit", "qfp44.bmp", 11, 21, 31, 39},
    {44, 0, 0, "pic17PLCC44.bit", "p44.bmp", 33, 42, 31, 39},
};

// Contact masks by pm= (bit k-1 = socket pin k).
constexpr uint64_t kMasks[] = {
    0, 0x1FFFFFFC0ull, 0xFFFFFFFFFFull, 0xC3FFFFDFFFFFull, 0, 0, 0, 0, 0,
};

constexpr PicRow kRows[] = {
    MakePicRow("PIC17c all", 0, 0, 0, 0, 0, 0),
};
PicRow P17C4X_Table[std::size(kRows)];

constexpr DeviceKey kKeys[] = {
    {"fla=", KeyKind::kSize, 0, 1, kConfigAddress, true},
    {"vcc=", KeyKind::kVoltage, kSupplyMv, 4750, 5250, false},
    {"pm=", KeyKind::kVariant, 0, 0, static_cast<int32_t>(std::size(kMasks)) - 1, false},
    {"pkg=", KeyKind::kVariant, 0, 40, 45, true},
    PicGridKey(0),
};

struct P17State : PicState {
  const Placement* placement = nullptr;
};
P17State P17C4X_State;

const Placement* FindPlacement(int32_t code) {
  const int32_t model = Model();
  for (const Placement& p : kPlacements) {
    if (p.code != code || (p.fromModel != 0 && model < p.fromModel) || (p.belowModel != 0 && model >= p.belowModel))
      continue;
    return &p;
  }
  return nullptr;
}

bool Choose(P17State& s) {
  constexpr RowRule kOnlyRow{.firstRow = 0};
  PicRow* row = SelectRow<PicRow>(s, P17C4X_Table, kRows, nullptr, kOnlyRow);
  if (row == nullptr) return false;
  const int32_t code = s.Key("pkg=");
  s.placement = FindPlacement(code);
  if (s.placement == nullptr) return Refuse(s, KeyRefusal("pkg=", code, "нет такого корпуса", "无此封装"));
  s.words = static_cast<uint32_t>(s.Key("fla="));
  row->lastCodeAddress = static_cast<int32_t>(2 * s.words - 1);
  row->vppPin = s.placement->vpp;
  row->vccPin = s.placement->vcc;
  row->gndPin = s.placement->gnd;
  row->contactMask = kMasks[s.Key("pm=")];
  s.row = row;
  s.dataBytes = 0;
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

void Init(P17State& s) {
  const Placement& p = *s.placement;
  if (p.picture != nullptr) {
    LoadFpgaBitstream(p.configuration);
    ShowPackagePicture(p.picture);
  } else if (p.belowModel != 0) {
    ShowChipInSocket(1, 40, 0, 1);
    LoadFpgaBitstream(p.configuration);
  } else {
    ShowChipByCode(40);
    LoadFpgaBitstream(p.configuration);
  }
  SetVppPin(0);
  SetGndPin(s.row->gndPin);
  SetVccLevel(s.Key("vcc="));
  SetVppLevel(kVppMv);
}

// --- Primitives ------------------------------------------------------------------

// Below firmware 5 the configuration's line 5 gates the clock; from 5 the
// programmer clocks the socket pin it is given, OSC1's in the placement.
void Clock(bool on) {
  if (FirmwareMajor() < '5') {
    on ? ClearControlLine(kClockLine) : SetControlLine(kClockLine);
  } else {
    SetClockPin(on ? P17C4X_State.placement->clock : 0);
  }
}

void PulseLine(uint8_t line, int n) {
  for (int k = 0; k < n; ++k) {
    ClearControlLine(line);
    PutCmd1(kSettle);
    SetControlLine(line);
    PutCmd1(kSettle);
  }
}

void BusToChip() { SetControlLine(kBusLine); }
void BusFromChip() { ClearControlLine(kBusLine); }

void Leave() {
  Clock(false);
  PowerDown();
}

// VCC first and checked, then the clock and MCLR. A weak supply ends with
// the clock, VPP and VCC off.
bool Enter(const P17State& s) {
  LeavePinTestMode();
  SetVccPin(0);
  PutCmd1(kPicLongWait);
  BusToChip();
  SetControlLine(kPulseLine);
  SetControlLine(kStrobeLine);
  WritePort(kHighPort, kPortsAtEntry);
  SetVccPin(s.row->vccPin);
  PutCmd1(kPicShortWait);
  if (CheckPower() == 0) {
    Leave();
    return false;
  }
  Clock(true);
  SetVppPin(s.row->vppPin);
  PutCmd1(kPicShortWait);
  return true;
}

void LoadAddress(uint16_t a) {
  BusToChip();
  WritePort(kHighPort, uint8_t(a >> 8));
  WritePort(kLowPort, uint8_t(a & 0xFF));
  ClearControlLine(kStrobeLine);
  SetControlLine(kStrobeLine);
}

// One word into the next reply, low byte first, and the address on.
void ReadStep() {
  PulseLine(kStrobeLine, 1);
  PutCmd1(kSampleHigh);
  PutCmd1(kSampleLow);
  PulseLine(kStrobeLine, 2);
}

ParallelWalk Walk(const P17State& s) {
  return ParallelWalk{.words = s.words, .highMask = 0xFF, .byteAddresses = true, .readStep = ReadStep, .leave = Leave};
}

// Enters and sets the address for reading from `address`.
bool EnterAt(const P17State& s, uint16_t address) {
  if (!Enter(s)) return false;
  LoadAddress(address);
  BusFromChip();
  return true;
}

// The configuration word: bits 0..7 from the low byte at 0xFE00, bits 8..15
// from the low byte at 0xFE08. False (all off) on a weak supply.
bool ReadConfigWord(const P17State& s, uint16_t& config) {
  if (!EnterAt(s, kConfigAddress)) return false;
  for (int k = 0; k < kConfigLocations; ++k) ReadStep();
  uint8_t reply[kReplyBytes];
  ReadReply64(reply);
  Leave();
  config = uint16_t(reply[0] | reply[16] << 8);
  return true;
}

// A chip in the code-protected mode hides its program memory: what reads
// it fails with the protection's message.
bool NotProtected(const P17State& s) {
  uint16_t config = 0;
  if (!ReadConfigWord(s, config)) return false;
  if ((config & kProcessorModes) != 0) return true;
  FailWith(kPicProtected);
  return false;
}

// --- Handlers --------------------------------------------------------------------

void BlankCheck(P17State& s) {
  if (!NotProtected(s) || !EnterAt(s, 0) || !ParallelBlankCheck(Walk(s))) return;
  ShowProgress(-1);
  Leave();
}

void Verify(P17State& s) {
  if (!NotProtected(s) || !EnterAt(s, 0) || !ParallelVerify(s, Walk(s))) return;
  ShowProgress(-1);
  Leave();
}

void Write(P17State& s) {
  if (!Enter(s)) return;
  LoadAddress(0);
  PulseLine(kStrobeLine, 2);
  for (uint32_t w = 0; w < s.words; ++w) {
    BusToChip();
    WritePort(kHighPort, s.buffer[2 * w + 1]);
    WritePort(kLowPort, s.buffer[2 * w]);
    ClearControlLine(kPulseLine);
    PutCmd1(kPicShortWait);
    SetControlLine(kPulseLine);
    BusFromChip();
    PulseLine(kStrobeLine, 3);
    if (w % kWordsPerFlush == 0) {
      FlushCommands();
      ShowProgress(static_cast<int32_t>(2 * w));
    }
  }
  Leave();
  // One pulse a word and no check between: the write is read back as verify
  // reads it, and the first word that did not take fails at its address.
  Verify(s);
}

void Read(P17State& s) {
  if (!NotProtected(s) || !EnterAt(s, 0)) return;
  ParallelReadInto(s, Walk(s));
  ShowProgress(-1);
  Leave();
}

void ReadConfig(P17State& s) {
  uint16_t config = 0;
  if (!ReadConfigWord(s, config)) return;
  char text[32];
  std::snprintf(text, sizeof text, "Config:%02x", unsigned(config));
  LogLine(text);
  s.configScratch = config;
  s.arg[0] = config;
}

// A location gets its pulse when the wanted bit is 0; read back, the chip's
// bits must hold what was asked (an EPROM bit at 0 cannot go back to 1).
void WriteConfig(P17State& s) {
  const uint16_t wanted = uint16_t(s.arg[0]);
  const uint16_t pulsed = uint16_t(~wanted | kAlwaysProgrammed);
  s.configScratch = wanted;
  if (!Enter(s)) return;
  LoadAddress(kConfigAddress);
  PulseLine(kStrobeLine, 2);
  WritePort(kHighPort, 0xFF);
  WritePort(kLowPort, 0x00);
  for (int k = 0; k < kConfigLocations; ++k) {
    BusToChip();
    if ((pulsed >> k) & 1) {
      ClearControlLine(kPulseLine);
      PutCmd1(kPicShortWait);
      SetControlLine(kPulseLine);
    }
    PutCmd1(kPicShortWait);
    BusFromChip();
    PulseLine(kStrobeLine, 3);
  }
  Leave();
  uint16_t config = 0;
  if (!ReadConfigWord(s, config)) return;
  if (((config ^ ~pulsed) & kConfigImplemented) != 0) FailWith(kConfigNotTaken);
}

ChipDescription Chip(const P17State& s) {
  ChipDescription chip = PicChip(s, 0);
  chip.dataStart = kPicDataArea;
  return chip;
}

constexpr FamilyOp<P17State> kOps[] = {
    {kOpBlankCheck, BlankCheck}, {kOpWrite, Write},   {kOpVerify, Verify},
    {kOpWriteConfig, WriteConfig}, {kOpRead, Read}, {kOpReadConfig, ReadConfig},
};

constexpr const char* kList[] = {
    "$Fonc:",           "22 Пров.",         "23 Зпс. ",         "24 Сверка",       "25 Зп.Конф.",
    "$DisTool:",        "21,26,28,30,31,", "$Radio1:03, Oscillator(震荡方式)", "LF", "RC",
    "XT",               "EC",               "$Radio2:03,WDT Postscaler", "disabled,16-bit", "enabled,post=64",
    "enabled,post=256", "enabled,post=1",  "$end",
};

// Every row on word 0, which the write and the read use.
const char* const kGroups[] = {
    "0: No config",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=WDTBS0,v=1,a=0,b=2,c=2,m=0x01",
    "n=WDTBS1,v=1,a=0,b=3,c=2,m=0x02",
    "n=PM0,v=1,a=0,b=4",
    "n=-,v=1,a=0,b=5",
    "n=PM1,v=1,a=0,b=6",
    "n=PM2,v=1,a=0,b=15",
    "$end",
};

constexpr Family<P17State> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = Chip,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .ops = kOps,
};

}  // namespace

const FamilyFacts P17C4X_Facts{0, 0, kKeys};

int32_t P17C4X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P17C4X_State, kFamily, op, buffer, arg, directives);
}
