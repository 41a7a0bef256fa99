// PALCE22V10 in DIP24 at the socket's lower end (9-32), or PLCC28 in its
// adapter, under "Palce22v10": a 6-bit row address (bit 0 first), 132-bit rows
// programmed by a pulse with the programming level on the auxiliary pin as
// well, read back as ten segments on the ten outputs through 16-bit samples.
// vp2= is the programming level. Parts that take it equal on both pins (vp1=
// equal to vp2=) hold the VPP pin through the main switch and add the
// auxiliary pin for the pulse, which only programmers that keep a second VPP
// pin can do; "-25" parts (vp1= below vp2=) hold the VPP pin through the second
// switch (parameter 0x2B) of models 3000 and later.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pld/fuse_frame.h"
#include "shell/pictures.h"

namespace {

struct Palce22v10Row {
  char name[12];
  int8_t vppPin, auxVppPin, vccPin;
  int8_t rows;   // R
  int16_t bits;  // B
  uint64_t contacts;
};
constexpr Palce22v10Row kPalce22v10Rows[] = {
    {"0:   ", 0, 0, 0, 0, 0, 0},
    {"1: 24pin", 11, 12, 32, 44, 132, SocketPins(9, 32)},
    {"2: 28pin", 11, 12, 32, 44, 132, 0},
};
constexpr size_t kPalce22v10RowCount = std::size(kPalce22v10Rows);

struct Palce22v10State : FuseState {
  int32_t vp1 = 0;
  int32_t vp2 = 0;
  int32_t vppPin = 0;
  int32_t auxVppPin = 0;
  int32_t vccPin = 0;
  uint64_t contacts = 0;
  bool SecondSwitch() const { return vp1 < vp2; }  // the VPP pin held through parameter 0x2B
};

Palce22v10Row PALCE22V10_Table[kPalce22v10RowCount];
Palce22v10State PALCE22V10_State;

constexpr DeviceKey kPalce22v10Keys[] = {
    {"vp1=", KeyKind::kVoltage, 0, 9000, 16500, true},
    {"vp2=", KeyKind::kVoltage, 0, 9000, 16500, true},
};

constexpr int32_t kFuseCount = 5828;
constexpr int32_t kConfigFirst = 5808;  // bit i of word 60 on 5808 + 2i, of word 61 on 5809 + 2i
constexpr int32_t kConfigBits = 10;
constexpr int32_t kConfigWords[] = {60, 61};
constexpr int32_t kProtectAddress = 59;
constexpr const char* kProtectFailed = "Ошибка защиты!*加密失败!";
// Register positions (from 1, counted as shifted) of configuration bits 9..0.
constexpr int32_t kConfigPositions[kConfigBits] = {7, 15, 23, 47, 55, 71, 87, 103, 111, 127};
// Ends of the ten output segments of a row.
constexpr int32_t kSegmentEnds[kConfigBits] = {10, 21, 34, 49, 66, 83, 98, 111, 122, 132};
constexpr int32_t kSamples = 17;  // the longest segment
constexpr int kGndPin = 20;
constexpr int32_t kVccMv = 5000;
constexpr int32_t kIdleVccMv = 4400;  // the level left set after an operation
constexpr int32_t kFirstSecondSwitchModel = 3000;
constexpr int32_t kSettleWaits = 100;
constexpr int32_t kProgramWaits = 50;
constexpr int32_t kEraseSteps = 132;
constexpr int32_t kEraseStepWaits = 5;

// Control lines: set drives a line low, clear high; data goes out as a cleared line for 1.
constexpr uint8_t kDataLine = 1;
constexpr uint8_t kClockLine = 2;
constexpr uint8_t kModeLineA = 5;
constexpr uint8_t kWindowLine = 6;
constexpr uint8_t kEraseLine = 7;
constexpr uint8_t kProgramLine = 9;
constexpr uint8_t kModeLineB = 10;
constexpr uint8_t kPowerUpLines[] = {1, 2, 5, 6, 7, 8, 9, 10};
constexpr uint8_t kCmdShortWait = 0x1A;
constexpr uint8_t kCmdSampleLow = 0x01;   // outputs of segments 0..7
constexpr uint8_t kCmdSampleHigh = 0x02;  // outputs of segments 8, 9
constexpr uint8_t kSecondVppSwitch = 0x2B;
constexpr int32_t kAddressBits = 6;

constexpr const char* kMinus25Refused = "Не поддерж. -25 ИМС!!*不能支持-25的器件！";
constexpr const char* kConfigError = "Ошибка конф-ции!*配置错误！";
constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr const char* kNoSecondHighVoltage =
    "Этот программатор не подаёт второе высокое напряжение!*此编程器不能提供第二路高压!";

void ShortWaits(int32_t n) {
  for (int32_t k = 0; k < n; ++k) PutCmd1(kCmdShortWait);
}

void Clock() {
  ClearControlLine(kClockLine);
  SetControlLine(kClockLine);
}

void Data(bool one) { one ? ClearControlLine(kDataLine) : SetControlLine(kDataLine); }

void Address(int32_t a) {
  ClearControlLine(kWindowLine);
  for (int32_t b = 0; b < kAddressBits; ++b) {
    Data(((a >> b) & 1) != 0);
    Clock();
  }
  SetControlLine(kWindowLine);
}

// VPP (both switches), then VCC, off.
void Palce22v10_PowerDown() {
  if (PALCE22V10_State.SecondSwitch()) SendParam(kSecondVppSwitch, 0);
  SetVppPin(0);
  SetVccPin(0);
  SetVccLevel(kIdleVccMv);
}

// The chip is read at 5 V: 4.4 V lies below the parts' supply range.
bool Palce22v10_PowerUp(const Palce22v10State& s) {
  LeavePinTestMode();
  SetVccLevel(kVccMv);
  SetPullUps(0);
  for (uint8_t n : kPowerUpLines) SetControlLine(n);
  if (!FusePowerUp(s.vccPin)) return false;
  ShortWaits(kSettleWaits);
  if (s.SecondSwitch())
    SendParam(kSecondVppSwitch, uint8_t(s.vppPin));
  else
    SetVppPin(s.vppPin);
  ShortWaits(kSettleWaits);
  FlushCommands();
  return true;
}

// Write, erase and protect pulse the auxiliary pin beside the VPP pin.
bool PulsesServed(const Palce22v10State& s) {
  if (s.SecondSwitch() || KeepsSecondVppPin()) return true;
  FailWith(kNoSecondHighVoltage);
  return false;
}

// The programming level on the auxiliary pin as well, and back.
void AuxOn(const Palce22v10State& s) {
  SetVppPin(s.SecondSwitch() ? s.auxVppPin : s.auxVppPin | 0x80);
}
void AuxOff(const Palce22v10State& s) {
  SetVppPin(0);
  if (!s.SecondSwitch()) SetVppPin(s.vppPin);
}

// Shifts address a in and the row register through; `segmentEnds` marks the
// last position of each segment on the data line (a row read).
void LoadForRead(int32_t a, bool segmentEnds) {
  SetControlLine(kModeLineA);
  ClearControlLine(kModeLineB);
  Address(a);
  ClearControlLine(kModeLineA);
  SetControlLine(kDataLine);
  FlushCommands();
  for (int32_t q = 1; q <= 132; ++q) {
    if (segmentEnds) Data(std::find(std::begin(kSegmentEnds), std::end(kSegmentEnds), q) != std::end(kSegmentEnds));
    Clock();
  }
}

uint16_t Sample(int32_t s) { return uint16_t(ReplyBuffer[2 * s] | ReplyBuffer[2 * s + 1] << 8); }

// Row a into FuseRowBits[0..131]: segment k on bit k of 17 samples.
void ReadRow(int32_t a) {
  LoadForRead(a, true);
  SetControlLine(kModeLineB);
  SetControlLine(kDataLine);
  ShortWaits(1);
  FlushCommands();
  for (int32_t s = 0; s < kSamples; ++s) {
    PutCmd1(kCmdSampleLow);
    PutCmd1(kCmdSampleHigh);
    Clock();
  }
  ReadReply64(ReplyBuffer);
  int32_t start = 0;
  for (int32_t k = 0; k < kConfigBits; ++k) {
    for (int32_t p = start; p < kSegmentEnds[k]; ++p) FuseRowBits[p] = (Sample(p - start) >> k) & 1 ? '1' : '0';
    start = kSegmentEnds[k];
  }
}

// Configuration word 60 or 61: bit i is the cell of output i.
uint16_t ReadConfigWord(int32_t a) {
  LoadForRead(a, false);
  SetControlLine(kDataLine);
  SetControlLine(kModeLineB);
  PutCmd1(kCmdSampleLow);
  PutCmd1(kCmdSampleHigh);
  ReadReply64(ReplyBuffer);
  return Sample(0);
}

// FuseRowBits[0..131], shifted first to last, into address a by one pulse.
void WriteRow(const Palce22v10State& s, int32_t a) {
  SetControlLine(kModeLineA);
  Address(a);
  ClearControlLine(kModeLineA);
  SetControlLine(kDataLine);
  ClearControlLine(kModeLineB);
  for (int32_t i = 0; i < s.geometry.bits; ++i) {
    Data(FuseRowBits[i] == '1');
    Clock();
  }
  AuxOn(s);
  ClearControlLine(kProgramLine);
  ShortWaits(kProgramWaits);
  SetControlLine(kProgramLine);
  AuxOff(s);
  SetControlLine(kModeLineB);
  FlushCommands();
}

char FuseBit(uint8_t b) { return char('0' + (b & 1)); }

int32_t ConfigFuse(int32_t word, int32_t bit) { return kConfigFirst + 2 * bit + (word - kConfigWords[0]); }

// The first configuration fuse that differs from `expected(fuse)`; -1 when none.
template <class Expected>
int32_t ConfigDiffers(Expected expected, char& chipBit) {
  for (int32_t w : kConfigWords) {
    const uint16_t word = ReadConfigWord(w);
    for (int32_t i = 0; i < kConfigBits; ++i) {
      chipBit = (word >> i) & 1 ? '1' : '0';
      if (!FuseEquals(expected(ConfigFuse(w, i)), chipBit)) return ConfigFuse(w, i);
    }
  }
  return -1;
}

// Array and configuration words against `expected(fuse)`; stops at the first
// that differs, power off.
template <class Expected>
void CompareChip(Palce22v10State& s, Expected expected) {
  if (!Palce22v10_PowerUp(s)) return;
  const FuseGeometry& g = s.geometry;
  bool erased = true;  // every row read so far shows what security shows
  for (int32_t r = 0; r < g.rows; ++r) {
    ShowProgress(r * g.bits);
    ReadRow(r);
    erased = erased && FusesShowSecured(FuseRowBits, g.bits);
    for (int32_t j = 0; j < g.bits; ++j)
      if (!FuseEquals(expected(g.ArrayFuse(r, j)), FuseRowBits[j])) {
        FailAtFuse(g.ArrayFuse(r, j), FuseRowBits[j], Palce22v10_PowerDown);
        return NoteFailureMayBeSecured(erased);
      }
  }
  char chipBit = '1';
  if (const int32_t fuse = ConfigDiffers(expected, chipBit); fuse >= 0) {
    LogLine(kConfigError);
    return FailAtFuse(fuse, chipBit, Palce22v10_PowerDown);
  }
  ShowProgress(-1);
  Palce22v10_PowerDown();
}

// Refused below model 3000 for "-25" parts, which need the second switch, and
// for a VPP pin that would get no programming pulse.
// Every array row reads as a secured chip shows it (the chip powered up).
bool ArrayShowsSecured(const Palce22v10State& s) {
  for (int32_t r = 0; r < s.geometry.rows; ++r) {
    ReadRow(r);
    if (!FusesShowSecured(FuseRowBits, s.geometry.bits)) return false;
  }
  return true;
}

bool PALCE22V10_Choose(Palce22v10State& s) {
  const Palce22v10Row* chip = SelectRow(s, PALCE22V10_Table, kPalce22v10Rows);
  if (chip == nullptr) return false;
  s.vp1 = s.Key("vp1=");
  s.vp2 = s.Key("vp2=");
  if (s.vp1 > s.vp2) return Refuse(s, KeyRefusal("vp1=", s.vp1, "выше vp2=", "高于vp2="));
  if (s.vp1 != s.vp2 && Model() < kFirstSecondSwitchModel) return Refuse(s, kMinus25Refused);
  s.vppPin = chip->vppPin;
  s.auxVppPin = chip->auxVppPin;
  s.vccPin = chip->vccPin;
  s.contacts = chip->contacts;
  s.pins = ChipPins{SocketPins(9, 32), kGndPin, s.vccPin};
  SetFuseGeometry(s, {kFuseCount, chip->rows, chip->bits});
  s.lastAddress = kFuseCount;
  return true;
}

void PALCE22V10_Init(Palce22v10State& s) {
  LoadFpgaBitstream("Palce22v10.bit");
  ShowChipPins(24);
  SetGndPin(kGndPin);
  SetVccLevel(kVccMv);
  SetVppLevel(s.vp2);
  PublishFuseMap(s, 0);
}

ChipDescription PALCE22V10_Chip(const Palce22v10State& s) { return FuseChip(s, s.contacts); }

// The erase lines held for the erase time; the configuration words read back,
// as no status says whether the erase took.
void PALCE22V10_Erase(Palce22v10State& s) {
  if (!PulsesServed(s) || !Palce22v10_PowerUp(s)) return;
  SetVccLevel(kVccMv);
  ClearControlLine(kModeLineB);
  AuxOn(s);
  ClearControlLine(kEraseLine);
  ClearControlLine(kProgramLine);
  for (int32_t step = 0; step < kEraseSteps; ++step) {
    ShowProgress(step * s.geometry.rows);
    ShortWaits(kEraseStepWaits);
    FlushCommands();
  }
  SetControlLine(kModeLineB);
  SetControlLine(kEraseLine);
  SetControlLine(kProgramLine);
  AuxOff(s);
  char chipBit = '1';
  const bool erased = ConfigDiffers([](int32_t) { return uint8_t('1'); }, chipBit) < 0;
  ShowProgress(-1);
  Palce22v10_PowerDown();
  if (!erased) FailWith(kEraseFailed);
}

void PALCE22V10_BlankCheck(Palce22v10State& s) {
  CompareChip(s, [](int32_t) { return uint8_t('1'); });
  NoteErasedMayBeSecured();
}

void PALCE22V10_Verify(Palce22v10State& s) {
  CompareChip(s, [&](int32_t fuse) { return s.buffer[fuse]; });
  // Passed: the chip showed what the buffer holds.
  if (ErrorFlag == 0) NoteVerifiedMayBeSecured(FusesShowSecured(s.buffer, s.geometry.fuseCount));
}

void PALCE22V10_Write(Palce22v10State& s) {
  if (!PulsesServed(s) || !Palce22v10_PowerUp(s)) return;
  SetVccLevel(kVccMv);
  const FuseGeometry& g = s.geometry;
  for (int32_t r = 0; r < g.rows; ++r) {
    ShowProgress(r * g.bits);
    for (int32_t k = 0; k < g.bits; ++k) FuseRowBits[k] = FuseBit(s.buffer[g.ArrayFuse(r, g.bits - 1 - k)]);
    WriteRow(s, r);
  }
  for (int32_t w : kConfigWords) {
    std::memset(FuseRowBits, '0', size_t(g.bits));
    for (int32_t m = 0; m < kConfigBits; ++m)
      FuseRowBits[kConfigPositions[kConfigBits - 1 - m] - 1] = FuseBit(s.buffer[ConfigFuse(w, m)]);
    WriteRow(s, w);
  }
  ShowProgress(-1);
  Palce22v10_PowerDown();
  // No status says a row took: everything written is read back.
  CompareChip(s, [&](int32_t fuse) { return uint8_t(FuseBit(s.buffer[fuse])); });
}

// A secured chip shows every array fuse erased: a chip that shows that already
// (blank, secured before, or none there) cannot show the security take.
void PALCE22V10_Protect(Palce22v10State& s) {
  if (!PulsesServed(s) || !Palce22v10_PowerUp(s)) return;
  if (ArrayShowsSecured(s)) {
    Palce22v10_PowerDown();
    return FailWith(kSecurityUnseen);
  }
  SetVccLevel(kVccMv);
  std::memset(FuseRowBits, '0', size_t(s.geometry.bits));
  WriteRow(s, kProtectAddress);
  const bool secured = ArrayShowsSecured(s);
  ShowProgress(-1);
  Palce22v10_PowerDown();
  if (!secured) FailWith(kProtectFailed);
}

// Every fuse the chip does not return reads '1', across the whole map.
void PALCE22V10_Read(Palce22v10State& s) {
  if (!Palce22v10_PowerUp(s)) return;
  const FuseGeometry& g = s.geometry;
  std::memset(s.buffer, '1', size_t(std::max(kFuseReadClear, (g.bits + 6) * g.rows)));
  for (int32_t r = 0; r < g.rows; ++r) {
    ShowProgress(r * g.bits);
    ReadRow(r);
    for (int32_t j = 0; j < g.bits; ++j) s.buffer[g.ArrayFuse(r, j)] = uint8_t(FuseRowBits[j]);
  }
  for (int32_t w : kConfigWords) {
    const uint16_t word = ReadConfigWord(w);
    for (int32_t i = 0; i < kConfigBits; ++i) s.buffer[ConfigFuse(w, i)] = (word >> i) & 1 ? '1' : '0';
  }
  ShowProgress(-1);
  Palce22v10_PowerDown();
  // A secured chip shows every fuse erased: so may a blank one.
  if (FusesShowSecured(s.buffer, g.fuseCount)) FailWith(kMaybeLocked);
}

constexpr FamilyOp<Palce22v10State> kPalce22v10Ops[] = {
    {kOpErase, PALCE22V10_Erase},     {kOpBlankCheck, PALCE22V10_BlankCheck}, {kOpWrite, PALCE22V10_Write},
    {kOpVerify, PALCE22V10_Verify},   {kOpProtect, PALCE22V10_Protect},       {kOpRead, PALCE22V10_Read}};

constexpr Family<Palce22v10State> kPalce22v10Family{
    .keys = kPalce22v10Keys,
    .choose = PALCE22V10_Choose,
    .setUp = PALCE22V10_Init,
    .chip = PALCE22V10_Chip,
    .lists = {.fixedList = kFuseList},
    .ops = kPalce22v10Ops,
};

}  // namespace

const FamilyFacts PALCE22V10_Facts{1, static_cast<int32_t>(kPalce22v10RowCount - 1), kPalce22v10Keys};

int32_t PALCE22V10_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PALCE22V10_State, kPalce22v10Family, op, buffer, arg, directives);
}
