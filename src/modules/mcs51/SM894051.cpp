// The SyncMOS 20-pin flash parts of 1, 2 and 4 KB at the socket's foot, by
// their register protocol on port 1: P3.1 and P3.0 pick what a clock on XTAL1
// latches (address high, address low, data, command), P3.3 low executes.
// Erase in five passes, byte program, the read-protect bit and its read.
#include <cstdio>
#include <iterator>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_20pin.h"
#include "shell/pictures.h"

namespace {

constexpr Mcs51Row20 kSM894051Rows[] = {
    Row20("Exit", 0),
    Row20("1: 89C1051 (1k)", 0x03FF),
    Row20("2: 89C2051 (2k)", 0x07FF),
    Row20("3: 89C4051 (4k)", 0x0FFF),
};
constexpr size_t kSM894051RowCount = std::size(kSM894051Rows);
Mcs51Row20 SM894051_Table[kSM894051RowCount];

struct SM894051State : Mcs51State20 {
  int32_t vccMv = 0;
};
SM894051State SM894051_State;

constexpr int32_t kVccMv = 4400;
constexpr int32_t kVppMv = 10500;
constexpr int kExecute = Pin20::kP33;  // high while latching, low executes
constexpr int kSelectHigh = Pin20::kP31;
constexpr int kSelectLow = Pin20::kP30;
constexpr int kEntryClocks = 100;
constexpr int kErasePasses = 5;
constexpr int kEraseWaits = 40;

constexpr uint8_t kProgramCommand = 0x23;
constexpr uint8_t kEraseCommand = 0x83;
constexpr uint8_t kProtectCommand = 0x13;

// What a clock latches: (P3.1, P3.0).
enum class Register { kAddressHigh, kAddressLow, kData, kCommand };

const char* const kSM894051List[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",     "23 Зпс. ", "24 Сверка",
                                     "26 Защита  ", "$DisTool:", "25,28,30,31,", "$end"};

// --- Selection -----------------------------------------------------------------

bool SM894051_Choose(SM894051State& s) { return ChooseMcs51Row20(s, SM894051_Table, kSM894051Rows); }

void SM894051_Init(SM894051State& s) {
  SetUpMcs51Placement(s);
  s.vccMv = kVccMv;
  SetVccLevel(s.vccMv);
  SetVppLevel(kVppMv);
  ShowChipPins(20);
  SetAllPins(0);
}

ChipDescription SM894051_Chip(const SM894051State& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

// --- Register protocol -----------------------------------------------------------

void Latch(Register r, uint8_t value) {
  SetPin(r == Register::kData || r == Register::kCommand ? 1 : 0, kSelectHigh);
  SetPin(r == Register::kAddressLow || r == Register::kCommand ? 1 : 0, kSelectLow);
  PutCmd2(kCmd20DriveP1, value);
  Clock20(Pin20::kXtal1);
}

// RST low while VCC comes up, then high and a hundred clocks. False (VPP, VCC
// off, ErrorFlag 1) on a weak supply.
bool SM894051_PowerUp() {
  SetGndPin(Pin20::kGnd);
  SetPortMode(kPortModeDrive20);
  SetClockPin(0);
  SetPortMode(kPortModeDrive20);
  SetPinOption(Pin20::kP35, 1);
  SetPinOption(Pin20::kXtal2, 1);
  SetPinOption(Pin20::kXtal1, 0);
  SetPinLow(Pin20::kRst);
  SetPinLow(Pin20::kXtal1);
  SetPinHigh(Pin20::kP37);
  SetPinLow(Pin20::kP32);
  for (int pin : {Pin20::kP34, Pin20::kP35, Pin20::kP33}) SetPinHigh(pin);
  SetVccPin(Pin20::kVcc);
  PutCmd1(kCmd51LongWait);
  SetPinHigh(Pin20::kRst);
  for (int k = 0; k < kEntryClocks; ++k) Clock20(Pin20::kXtal1);
  FlushCommands();
  return Mcs51SupplyHolds();
}

// Power on with the programming voltage: entry, P3.2, P3.4, P3.5 high, VPP.
bool SM894051_PowerUpWithVpp() {
  if (!SM894051_PowerUp()) return false;
  for (int pin : {Pin20::kP32, Pin20::kP34, Pin20::kP35}) SetPinHigh(pin);
  FlushCommands();
  return Vpp20On();
}

void SM894051_ReadByteAt(Mcs51State20&, uint32_t a) {
  SetPortMode(kPortModeDrive20);
  SetPinHigh(kExecute);
  Latch(Register::kAddressHigh, static_cast<uint8_t>(a >> 8));
  Latch(Register::kAddressLow, static_cast<uint8_t>(a));
  Latch(Register::kData, 0);
  SetPortMode(kPortModeRelease20);
  SetPinLow(kExecute);
  PutCmd1(kCmd20SampleP1);
}

void SM894051_WriteByteAt(uint32_t a, uint8_t b) {
  SetPortMode(kPortModeDrive20);
  SetPinHigh(kExecute);
  Latch(Register::kAddressHigh, static_cast<uint8_t>(a >> 8));
  Latch(Register::kAddressLow, static_cast<uint8_t>(a));
  Latch(Register::kData, b);
  Latch(Register::kCommand, kProgramCommand);
  SetPinLow(kExecute);
  PutCmd1(kCmd51Wait19);
  PutCmd1(kCmd51Wait19);
  SetPinHigh(kExecute);
}

// Supplies off, then every pin driven low.
void SM894051_Off() {
  PowerDown();
  SetAllPins(0);
}

bool SM894051_Compare(SM894051State& s, Mcs51Pass pass) {
  if (!SM894051_PowerUp()) return false;
  if (pass == Mcs51Pass::kRead) SetPortMode(kPortModeRelease20);
  if (!Vpp20On()) return false;
  const bool same = Read20Blocks(s, pass, SM894051_ReadByteAt);
  SetAllPins(0);
  return same;
}

// The read-protect bit (bit 0 of the byte the chip answers); false when the
// supply was weak.
bool SM894051_ReadProtectBit(uint8_t& bit) {
  if (!SM894051_PowerUp()) return false;
  for (int pin : {Pin20::kP32, Pin20::kP34, kExecute, kSelectHigh}) SetPinHigh(pin);
  SetPinLow(kSelectLow);
  PutCmd2(kCmd20DriveP1, 0);
  if (!Vpp20On()) return false;
  Clock20(Pin20::kXtal1);
  SetPortMode(kPortModeRelease20);
  SetPinLow(kExecute);
  PutCmd1(kCmd20SampleP1);
  ReadReply64(ReplyBuffer);
  bit = ReplyBuffer[0];
  SM894051_Off();
  return true;
}

// The protect bit reads as P1 = 0xFE | bit: set, it makes the code read 0xFF.
constexpr uint8_t kProtectClear = 0xFE;
constexpr uint8_t kProtectSet = 0xFF;

bool SM894051_Protected(Mcs51State&, uint8_t& bit) { return SM894051_ReadProtectBit(bit) && bit == kProtectSet; }

// --- Operations ------------------------------------------------------------------

// A pass that read what a protected chip answers asks the protect bit: a
// protected chip fails with the protection's message.
void SM894051_Pass(SM894051State& s, Mcs51Pass pass) {
  const bool passed = SM894051_Compare(s, pass);
  Mcs51PassNotLocked(s, Mcs51PassShowsHidden(s, pass, passed), SM894051_Protected);
}

void SM894051_BlankCheck(SM894051State& s) { SM894051_Pass(s, Mcs51Pass::kBlankCheck); }
void SM894051_Verify(SM894051State& s) { SM894051_Pass(s, Mcs51Pass::kVerify); }
void SM894051_Read(SM894051State& s) { SM894051_Pass(s, Mcs51Pass::kRead); }

// One flush per byte; the chip is read back afterwards, which is what says the
// bytes took.
void SM894051_Write(SM894051State& s) {
  if (!SM894051_PowerUp()) return;
  SetPortMode(kPortModeDrive20);
  for (int pin : {Pin20::kP32, Pin20::kP34, Pin20::kP35}) SetPinHigh(pin);
  FlushCommands();
  if (!Vpp20On()) return;
  for (uint32_t a = 0; a <= s.lastAddress; ++a) {
    SM894051_WriteByteAt(a, s.buffer[a]);
    ShowProgress(static_cast<int32_t>(a));
    FlushCommands();
  }
  SM894051_Off();
  ShowProgress(-1);
  SM894051_Verify(s);
}

// Five erase passes, each its own power cycle; the chip tells nothing of its
// erase, so the array is read back blank.
void SM894051_Erase(SM894051State& s) {
  const int32_t share = static_cast<int32_t>((s.lastAddress + 1) / kErasePasses);
  for (int k = 0; k < kErasePasses; ++k) {
    ShowProgress(k * share);
    if (!SM894051_PowerUpWithVpp()) return;
    SetPortMode(kPortModeDrive20);
    for (int pin : {kExecute, kSelectHigh, kSelectLow}) SetPinHigh(pin);
    PutCmd2(kCmd20DriveP1, kEraseCommand);
    Clock20(Pin20::kXtal1);
    SetPinLow(kExecute);
    for (int w = 0; w < kEraseWaits; ++w) PutCmd1(kCmd51LongWait);
    FlushCommands();
    SetPinHigh(kExecute);
    PutCmd1(kCmd51LongWait);
    SM894051_Off();
  }
  ShowProgress(-1);
  SM894051_Compare(s, Mcs51Pass::kBlankCheck);
}

// The read-protect bit programmed, then read back. It reads set as every bit
// of a bus that no chip drives reads, so it shows its effect only where it
// read clear before; a bit set before (the chip protected already, or none
// there) cannot be told apart.
void SM894051_Protect(SM894051State&) {
  uint8_t before = 0;
  if (!SM894051_ReadProtectBit(before)) return;
  if (before == kProtectSet) return FailWith(kMaybeLocked);
  if (!SM894051_PowerUpWithVpp()) return;
  SetPortMode(kPortModeDrive20);
  for (int pin : {kExecute, kSelectHigh, kSelectLow}) SetPinHigh(pin);
  PutCmd2(kCmd20DriveP1, kProtectCommand);
  Clock20(Pin20::kXtal1);
  SetPinLow(kExecute);
  PutCmd1(kCmd51Wait19);
  PutCmd1(kCmd51Wait19);
  SetPinHigh(kExecute);
  PutCmd1(kCmd51LongWait);
  FlushCommands();
  PowerDown();
  uint8_t bit = 0;
  if (!SM894051_ReadProtectBit(bit)) return;
  if (before == kProtectClear && bit == kProtectSet) {
    LogLine("Read protect OK");
  } else {
    FailWith("Read protect error!");
  }
}

void SM894051_ShowProtectBit(SM894051State&) {
  uint8_t bit = 0;
  if (!SM894051_ReadProtectBit(bit)) return;
  char text[32];
  std::snprintf(text, sizeof text, "Read Protect Bit: %02x", bit);
  LogLine(text);
}

constexpr FamilyOp<SM894051State> kSM894051Ops[] = {
    {kOpErase, SM894051_Erase},     {kOpBlankCheck, SM894051_BlankCheck}, {kOpWrite, SM894051_Write},
    {kOpVerify, SM894051_Verify},   {kOpProtect, SM894051_Protect},       {kOpRead, SM894051_Read},
    {kOpReadConfig, SM894051_ShowProtectBit},
};
constexpr Family<SM894051State> kSM894051Family{
    .keys = {},
    .choose = SM894051_Choose,
    .setUp = SM894051_Init,
    .chip = SM894051_Chip,
    .lists = {.fixedList = kSM894051List},
    .ops = kSM894051Ops,
};

}  // namespace

const FamilyFacts SM894051_Facts{1, static_cast<int32_t>(kSM894051RowCount - 1), {}};

int32_t SM894051_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SM894051_State, kSM894051Family, op, buffer, arg, directives);
}
