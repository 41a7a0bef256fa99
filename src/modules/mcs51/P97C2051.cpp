// The one-time 97C1051 and 97C2051 at the socket's foot: every edge of P3.0
// steps the chip's address, each byte is programmed by twenty-five pulses on
// P3.2 at 12.5 V, and the lock bits take their pattern from the programmer's
// ports. Nothing erases these parts. The two identification bytes at the start
// are compared with the device line before a blank check or a write.
#include <cstdio>
#include <iterator>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_20pin.h"
#include "shell/pictures.h"

namespace {

constexpr Mcs51Row20 kP97C2051Rows[] = {
    Row20("Exit", 0),
    Row20("1: 97C1051 (1k)", 0x03FF),
    Row20("2: 97C2051 (2k)", 0x07FF),
};
constexpr size_t kP97C2051RowCount = std::size(kP97C2051Rows);
Mcs51Row20 P97C2051_Table[kP97C2051RowCount];

struct P97C2051State : Mcs51State20 {
  uint8_t portMode = 0;
  uint8_t steps = 0;      // address steps since the entry
  uint8_t ports[4] = {};  // shadows of programmer ports 1, 2 and 3
};
P97C2051State P97C2051_State;

constexpr int32_t kVccMv = 5000;
constexpr int32_t kVppMv = 12500;
constexpr int kAddressStep = Pin20::kP30;
constexpr int kPulsesPerByte = 25;
constexpr uint8_t kLockBit1Pattern = 0xFF;  // port 2
constexpr uint8_t kLockBit2Pattern = 0xF3;

// Levels of P3.3, P3.4, P3.5, P3.7.
constexpr const char* kReadMode = "LLHH";
constexpr const char* kWriteMode = "LHHH";
constexpr const char* kSignatureMode = "LLLL";

const char* const kP97C2051List[] = {"$Fonc:",    "22 Пров.",        "23 Зпс. ", "24 Сверка", "26 Защита  ",
                                     "$DisTool:", "21,25,29,30,31,", "$end"};

// --- Selection -----------------------------------------------------------------

bool P97C2051_Choose(P97C2051State& s) { return ChooseMcs51Row20(s, P97C2051_Table, kP97C2051Rows); }

// The configuration is loaded here too: the commands mean nothing under the
// one another family left loaded.
void P97C2051_Init(P97C2051State& s) {
  SetUpMcs51Placement(s);
  s.portMode = kPortModeRelease20;
  ShowChipByCode(30);
}

ChipDescription P97C2051_Chip(const P97C2051State& s) { return Mcs51Chip(s, Mcs51Contact::kNone); }

// --- Program mode ----------------------------------------------------------------

// The programmer's ports idle high, VCC at its level, then RST low and high
// with P3.0 high: the address counter starts at 0. False (VPP, VCC off,
// ErrorFlag 1) on a weak supply.
bool P97C2051_PowerUp(P97C2051State& s) {
  s.steps = 0;
  SetPortMode(kPortModeDrive20);
  for (uint8_t port = 1; port <= 3; ++port) s.ports[port] = 0xFF;
  for (uint8_t port = 1; port <= 3; ++port) WritePort(port, 0);
  for (uint8_t port = 1; port <= 3; ++port) WritePort(port, s.ports[port]);
  SetGndPin(Pin20::kGnd);
  SetVccPin(0);
  if (!SetVccLevel(kVccMv)) return false;
  SetVccPin(Pin20::kVcc);
  SetClockPin(Pin20::kXtal1);
  if (!SetVppLevel(kVppMv)) {
    PowerDown();
    return false;
  }
  SetPinHigh(kAddressStep);
  SetPinLow(Pin20::kRst);
  PutCmd1(kCmd51LongWait);
  SetPinHigh(Pin20::kRst);
  SetPinLow(kAddressStep);
  PutCmd1(kCmd51LongWait);
  FlushCommands();
  return Mcs51SupplyHolds();
}

void P97C2051_NextAddress(P97C2051State& s) {
  ++s.steps;
  SetPin(s.steps & 1, kAddressStep);
}

void P97C2051_Sample(Mcs51State20& s, uint32_t) {
  PutCmd1(kCmd20SampleP1);
  P97C2051_NextAddress(static_cast<P97C2051State&>(s));
}

bool P97C2051_Compare(P97C2051State& s, Mcs51Pass pass) {
  if (!P97C2051_PowerUp(s)) return false;
  SetPortMode(s.portMode);
  SetMode20(kReadMode);
  FlushCommands();
  return Read20Blocks(s, pass, P97C2051_Sample);
}

bool P97C2051_ReadId(Mcs51State& state) {
  auto& s = static_cast<P97C2051State&>(state);
  if (!P97C2051_PowerUp(s)) return false;
  SetPortMode(s.portMode);
  SetMode20(kSignatureMode);
  P97C2051_Sample(s, 0);
  PutCmd1(kCmd20SampleP1);
  ReadReply64(ReplyBuffer);
  const uint32_t at[] = {0, 1};
  KeepMcs51Id(ReplyBuffer, at);
  char text[16];
  std::snprintf(text, sizeof text, "%02x,%02x", LastReadId[0], LastReadId[1]);
  LogLine(text);
  PowerDown();
  LogLine(text);
  return true;
}

// Another chip than the line's: "Ош. модели!", ErrorFlag 1, nothing written or read.
bool P97C2051_CheckId(P97C2051State& s) {
  return CheckMcs51Id(s, P97C2051_ReadId, Mcs51IdCheck{2, true, "Ош. модели!"});
}

// --- Operations ------------------------------------------------------------------

// Lock bit 2 makes the code read 0xFF and cannot be read itself: a pass that
// shows only that says the chip may be protected.
void P97C2051_Pass(P97C2051State& s, Mcs51Pass pass) {
  Mcs51SayIfLockMayHide(s, pass, P97C2051_Compare(s, pass));
}

void P97C2051_Verify(P97C2051State& s) { P97C2051_Pass(s, Mcs51Pass::kVerify); }
void P97C2051_Read(P97C2051State& s) { P97C2051_Pass(s, Mcs51Pass::kRead); }
void P97C2051_ShowId(P97C2051State& s) { P97C2051_ReadId(s); }

void P97C2051_BlankCheck(P97C2051State& s) {
  if (P97C2051_CheckId(s)) P97C2051_Pass(s, Mcs51Pass::kBlankCheck);
}

void P97C2051_PulseTrain() {
  for (int k = 0; k < kPulsesPerByte; ++k) {
    SetPinLow(Pin20::kP32);
    PutCmd1(kCmd20Pulse1D);
    SetPinHigh(Pin20::kP32);
  }
}

void P97C2051_ProgramByte(uint8_t b) {
  PutCmd2(kCmd20DriveP1, b);
  P97C2051_PulseTrain();
}

// A flush after every 256 bytes; the chip is read back afterwards, which is
// what says the bytes took.
void P97C2051_Write(P97C2051State& s) {
  if (!P97C2051_CheckId(s)) return;
  if (!P97C2051_PowerUp(s)) return;
  SetMode20(kWriteMode);
  if (!Vpp20On()) return;
  for (uint32_t a = 0; a <= s.lastAddress; ++a) {
    P97C2051_ProgramByte(s.buffer[a]);
    P97C2051_NextAddress(s);
    if ((a & 0xFF) == 0xFF) {
      ShowProgress(static_cast<int32_t>(a));
      FlushCommands();
    }
  }
  FlushCommands();
  ShowProgress(-1);
  PowerDown();
  P97C2051_Verify(s);
}

// One lock bit: its pattern on the programmer's port 2, twenty-five pulses
// with VPP on RST.
bool P97C2051_LockBit(P97C2051State& s, uint8_t pattern) {
  if (!P97C2051_PowerUp(s)) return false;
  SetPortMode(kPortModeDrive20);
  s.ports[2] = pattern;
  WritePort(3, s.ports[3]);
  WritePort(2, s.ports[2]);
  if (!Vpp20On()) return false;
  WritePort(1, s.ports[1]);
  // Each pulse as long as a byte's: one without a wait would have no width.
  P97C2051_PulseTrain();
  SetVppPin(0);
  SetPortMode(kPortModeRelease20);
  return true;
}

// Lock bits 1 and 2; the chip has no lock read and its pulses no status, so
// it answers its identification first (no lock bit hides it).
void P97C2051_Lock(P97C2051State& s) {
  if (!Mcs51ChipIsTheLines(s, P97C2051_ReadId, 2, false)) return;
  if (!P97C2051_LockBit(s, kLockBit1Pattern) || !P97C2051_LockBit(s, kLockBit2Pattern)) return;
  if (!P97C2051_PowerUp(s)) return;
  SetPortMode(s.portMode);
  SetMode20(kReadMode);
  FlushCommands();
  PowerDown();
  NoteResult(kLockNotChecked);
}

constexpr FamilyOp<P97C2051State> kP97C2051Ops[] = {
    {kOpBlankCheck, P97C2051_BlankCheck}, {kOpWrite, P97C2051_Write}, {kOpVerify, P97C2051_Verify},
    {kOpProtect, P97C2051_Lock},          {kOpRead, P97C2051_Read},   {kOpReadId, P97C2051_ShowId},
};
constexpr Family<P97C2051State> kP97C2051Family{
    .keys = {},
    .choose = P97C2051_Choose,
    .setUp = P97C2051_Init,
    .chip = P97C2051_Chip,
    .lists = {.fixedList = kP97C2051List},
    .ops = kP97C2051Ops,
};

}  // namespace

const FamilyFacts P97C2051_Facts{1, static_cast<int32_t>(kP97C2051RowCount - 1), {}};

int32_t P97C2051_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P97C2051_State, kP97C2051Family, op, buffer, arg, directives);
}
