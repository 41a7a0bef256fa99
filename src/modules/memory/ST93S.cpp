// 93S46, 93S56 and 93S66 Microwire EEPROMs with a protect register, on the
// "p93cxxx" configuration: pin 6 is PE (program enable), pin 7 PRE (the
// instructions reach the protect register). Words of two buffer bytes. Erase
// writes every word with 0xFFFF (WRAL); lock enables protection from word 16 up.
#include <cstdio>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/microwire.h"
#include "shell/pictures.h"

namespace {

constexpr MicrowirePins kPins = kMicrowireFootPins;
constexpr MicrowireRow kST93SRows[] = {
    Microwire("Exit", 0, 16, 0, kPins),
    Microwire("1: 93S46    64x16", 6, 16, 127, kPins),
    Microwire("2: 93S56  128x16", 8, 16, 255, kPins),
    Microwire("3: 93S66    256x16", 8, 16, 511, kPins),
};
constexpr size_t kST93SRowCount = std::size(kST93SRows);

MicrowireRow ST93S_Table[kST93SRowCount];
MicrowireState ST93S_State;

constexpr MicrowireMember kST93SMember{.sampler = kP93Sampler, .wordBuffer = true, .protectRegister = true};
// wrt= short waits after each word written.
constexpr DeviceKey kST93SKeys[] = {
    kOneGridSetKey,
    {"vcc=", KeyKind::kVoltage, 5000, 2500, 5500, false},
    {"wrt=", KeyKind::kDelay, 10, 1, 1000, false},
};

const char* const kST93SList[] = {"$Fonc:", "23 Зпс. ", "24 Сверка", "$DisTool:", "25,28,30,31,", "$end"};

constexpr uint32_t kWrite = 1;
constexpr uint32_t kWriteAll = 1;   // 1 00 01: WRAL
constexpr uint32_t kLockAddress = 16;
constexpr uint8_t kWriteAllWaits = 10;  // 0x1C each
constexpr int32_t kLockWaits = 50;

const MicrowirePins& Pins(const MicrowireState& s) { return s.row->pins; }

bool ST93S_Choose(MicrowireState& s) {
  if (!ChooseMicrowireRow(s, ST93S_Table, kST93SRows, kST93SMember)) return false;
  s.vccMv = s.Key("vcc=");
  s.writeWaits = s.Key("wrt=");
  return true;
}

void ST93S_Init(MicrowireState& s) {
  SetVccLevel(s.vccMv);
  LoadFpgaBitstream("p93cxxx.bit");
  ShowChipPins(8);
}

// The protect register as READ with PRE high shows it: the protect address in
// the top address bits, then the protect flag (0 = on), then the one-time bit.
uint32_t ProtectRegister(const MicrowireState& s) {
  const MicrowirePins& p = Pins(s);
  SetPinHigh(p.pin7);
  const uint32_t all = (1u << s.row->addressBits) - 1;
  const uint32_t word = MicrowireReadLocation(s, all);
  SetPinLow(p.pin7);
  FlushCommands();
  return word;
}
uint32_t ProtectAddress(const MicrowireState& s, uint32_t word) { return word >> (16 - s.row->addressBits); }
bool ProtectOn(const MicrowireState& s, uint32_t word) { return ((word >> (15 - s.row->addressBits)) & 1) == 0; }

// A protected chip refuses writes from the protect address up, and WRAL
// altogether: said before anything is written, at the first protected word.
bool Unprotected(const MicrowireState& s) {
  const uint32_t word = ProtectRegister(s);
  if (!ProtectOn(s, word)) return true;
  LogLine(kMicrowireNotDone);
  const uint32_t first = ProtectAddress(s, word);
  FailAt(MicrowireOffset(s, first < MicrowireLocations(s) ? first : 0), 0);
  return false;
}

void ST93S_Write(MicrowireState& s) {
  if (!MicrowirePowerUp(s) || !Unprotected(s)) return;
  MicrowireWritePowered(s);
}

// Every word 0xFFFF by WRAL with PE high; below the supply WRAL needs, word by word.
void ST93S_Erase(MicrowireState& s) {
  if (!MicrowirePowerUp(s) || !Unprotected(s)) return;
  const MicrowirePins& p = Pins(s);
  MicrowireCommand(s, kMicrowireEwen);
  if (s.vccMv < kEraseAllMv) {
    if (!MicrowireProgramAll(s, MicrowireProgram::kOnes)) return;
    MicrowireCommand(s, kMicrowireEwds);
    FlushCommands();
    PowerDown();
    return;
  }
  SetPinHigh(p.pin6);
  MicrowireInstruction(s, 0, kWriteAll << (s.row->addressBits - 2));
  ShiftOutPins(0xFFFF, 16, p.di, p.sk);
  MicrowireEndProgramming(s, 0, kWriteAllWaits);
  SetPinLow(p.pin6);
  if (!MicrowireAllReady(s, 0, 1)) return;
  MicrowireCommand(s, kMicrowireEwds);
  FlushCommands();
  PowerDown();
}

// PREN then the protect-register write of address 16, each with CS, PE and PRE
// high; PREN needs writing enabled first. The register is read back: protection
// on from word 16.
void ST93S_Lock(MicrowireState& s) {
  if (!MicrowirePowerUp(s)) return;
  const MicrowirePins& p = Pins(s);
  MicrowireCommand(s, kMicrowireEwen);
  SetPinHigh(p.pin6);
  SetPinHigh(p.pin7);
  MicrowireCommand(s, kMicrowireEwen);  // PREN: the same bits with PRE high
  MicrowireInstruction(s, kWrite, kLockAddress);
  MicrowireEndProgramming(s, kLockWaits);
  SetPinLow(p.pin7);
  SetPinLow(p.pin6);
  if (!MicrowireAllReady(s, 0, 1)) return;
  MicrowireCommand(s, kMicrowireEwds);
  const uint32_t word = ProtectRegister(s);
  if (!ProtectOn(s, word) || ProtectAddress(s, word) != kLockAddress) {
    LogLine(kMicrowireNotDone);
    FailAt(MicrowireOffset(s, kLockAddress), 0);
    return;
  }
  PowerDown();
}

void ST93S_ReadConfig(MicrowireState& s) {
  if (!MicrowirePowerUp(s)) return;
  const uint32_t word = ProtectRegister(s);
  char line[32];
  std::snprintf(line, sizeof line, "Register=%04x", word >> 8);
  LogLine(line);
  PowerDown();
}

constexpr FamilyOp<MicrowireState> kST93SOps[] = {{kOpErase, ST93S_Erase},     {kOpBlankCheck, MicrowireBlankCheck},
                                                  {kOpWrite, ST93S_Write},     {kOpVerify, MicrowireVerify},
                                                  {kOpProtect, ST93S_Lock},    {kOpRead, MicrowireRead},
                                                  {kOpReadConfig, ST93S_ReadConfig}};
constexpr Family<MicrowireState> kST93SFamily{
    .keys = kST93SKeys,
    .choose = ST93S_Choose,
    .setUp = ST93S_Init,
    .chip = MicrowireChip,
    .lists = {.fixedList = kST93SList, .configSets = kOneEmptyGridSet},
    .ops = kST93SOps,
};

}  // namespace

const FamilyFacts ST93S_Facts{1, static_cast<int32_t>(kST93SRowCount - 1), kST93SKeys};

int32_t ST93S_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ST93S_State, kST93SFamily, op, buffer, arg, directives);
}
