// SyncMOS SM59128 (and the smaller parts of its writer) in parallel mode, in
// the socket or on the 44-pin adapter: EA frames each cycle, the operation is
// a pattern on P3.0-P3.5, P3.7 strobes, and the 128 KB part takes address bit
// 16 on pin 30. No high voltage. Its one configuration is the size of the ISP
// area at the top of the code space, which blank check and verify leave out
// and which erases on its own.
#include <cstdio>
#include <iterator>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_frame.h"
#include "modules/mcs51/syncmos_parallel.h"
#include "shell/pictures.h"

namespace {

// Pattern pins P3.0 to P3.5, in the order of the level strings.
constexpr int8_t kSm59128ModePins[] = {Pin51::P3(0), Pin51::P3(1), Pin51::P3(2),
                                       Pin51::P3(3), Pin51::P3(4), Pin51::P3(5)};
constexpr Mcs51Bus kSm59128Bus{kSyncmosBits8To15, kSm59128ModePins};
constexpr Mcs51Bus kSm59128Bus128K{kSyncmosBits8To16, kSm59128ModePins};
Sm59State SM59128_State{kSm59128Bus};

constexpr DeviceKey kSm59128Keys[] = {kMcs51GridKey};

constexpr int32_t kReadVccMv = 4400;
constexpr int32_t kVccMv = 5000;
constexpr int32_t kVppLevelMv = 5000;  // set, never routed
constexpr int kStrobe = Pin51::P3(7);
constexpr int32_t kOpEraseIspArea = 34;
constexpr uint32_t kConfigReadAt = 0x1FFFF;
constexpr int kEraseWaits = 10;

constexpr const char* kReadMode = "LLLLLL";
constexpr const char* kEraseMode = "HHLLLL";
constexpr const char* kLockMode = "HLLLLL";
constexpr const char* kConfigMode = "HHHHLH";
constexpr const char* kIspEraseMode = "HHLLLH";
constexpr const char* kConfigReadMode = "HLLLLL";

constexpr const char* kConfigNotTaken = "Ошибка записи конфигурации!*配置写入错误!";

const char* const kSm59128List[] = {"$Fonc:",      "34 EraseIsp", "21 Стир.",         "22 Пров.",
                                    "23 Зпс. ",    "24 Сверка",   "25 Зп.Конф.",      "26 Защита  ",
                                    "$DisTool:",   "28,30,31,",   "$Radio1:02,ISP адрес", SM59_ISP_ITEMS,
                                    "$end"};
const char* const kSm59128Grid[] = {"0: (只有一种类型)", "$end"};

bool SM59128_Choose(Sm59State& s) { return ChooseSm59(s, kSm59128Bus, &kSm59128Bus128K); }

void SM59128_Init(Sm59State& s) {
  ShowPackage51();
  SetUpSm59(s, kVppLevelMv);
}

ChipDescription SM59128_Chip(const Sm59State& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

// The supply at `vccMv`, the clock on XTAL1, EA, PSEN and the strobe high, a
// reset pulse.
void SM59128_PowerUp(int32_t vccMv) {
  SetVccLevel(vccMv);
  LeavePinTestMode();
  SetClockPin(Pin51::kXtal1);
  SetPortMode(kPortModeRead51);
  SyncmosEa(1);
  SetPinHigh(Pin51::kPsen);
  SetPinHigh(kStrobe);
  for (int bit = 0; bit < 4; ++bit) SetPinLow(Pin51::P3(bit));
  SetPinHigh(Pin51::P3(4));
  SetPinHigh(Pin51::P3(5));
  SetPinLow(Pin51::kRst);
  SetVccPin(SocketVccPin);
  PutCmd1(kCmd51LongWait);
  SetPinHigh(Pin51::kRst);
  PutCmd1(kCmd51LongWait);
  FlushCommands();
}

void SM59128_ProgramByte(Mcs51State&, uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SyncmosEa(0);
  SetPinLow(kStrobe);
  SetPinHigh(kStrobe);
  PutCmd1(kCmdSyncmosPulse);
  SyncmosEa(1);
}

// Read mode with EA and PSEN low; false (everything off) on a weak supply.
bool SM59128_EnterRead(Sm59State& s) {
  SM59128_PowerUp(kReadVccMv);
  SyncmosEa(0);
  SetPinLow(Pin51::kPsen);
  SetVppPin(0);
  SetMcs51ModePins(s, kReadMode);
  if (!Mcs51SupplyHolds()) return false;
  FlushCommands();
  return true;
}

// The lock cannot be read: a pass that shows only what a locked chip answers
// says it may be protected.
void SM59128_Read(Sm59State& s) {
  if (SM59128_EnterRead(s)) Mcs51SayIfLockMayHide(s, Mcs51Pass::kRead, Mcs51ReadBlocks(s, Mcs51Pass::kRead));
}

// Blank check and verify leave the ISP area of the box out.
bool SM59128_Compare(Sm59State& s, Mcs51Pass pass) {
  int32_t pages;
  if (!ChooseSm59IspArea(s, pages)) return false;
  return SM59128_EnterRead(s) && Mcs51ReadBlocks(s, pass, {.atBlock = Sm59StopAtIsp});
}

void SM59128_BlankCheck(Sm59State& s) {
  Mcs51SayIfLockMayHide(s, Mcs51Pass::kBlankCheck, SM59128_Compare(s, Mcs51Pass::kBlankCheck));
}

void SM59128_Verify(Sm59State& s) {
  Mcs51SayIfLockMayHide(s, Mcs51Pass::kVerify, SM59128_Compare(s, Mcs51Pass::kVerify));
}

// The data port driven, the address set, PSEN and the strobe high: the start
// of every programming cycle; false (everything off) on a weak supply.
bool SM59128_EnterProgram(Sm59State& s, uint8_t portMode, uint32_t address, const char* mode) {
  SM59128_PowerUp(kVccMv);
  SetPortMode(portMode);
  Mcs51SetAddress(s, address);
  if (portMode == kPortModeDrive51) PutCmd2(kCmd51DataPort, 0xFF);
  SetPinHigh(kStrobe);
  SetPinHigh(Pin51::kPsen);
  SyncmosEa(1);
  SetMcs51ModePins(s, mode);
  return Mcs51SupplyHolds();
}

// Every byte is programmed, a 256-byte block per bulk write, at 5 V as every
// other programming cycle of this chip; it gives no status, so the code is
// read back.
void SM59128_Write(Sm59State& s) {
  SM59128_PowerUp(kVccMv);
  SetPinHigh(Pin51::kPsen);
  SetPortMode(kPortModeDrive51);
  Mcs51SetAddress(s, 0);
  SetMcs51ModePins(s, kReadMode);
  if (!Mcs51SupplyHolds()) return;
  Mcs51WriteBytes(s, {.flushEvery = 256, .program = SM59128_ProgramByte});
  if (ErrorFlag == 0) SM59128_Verify(s);
}

// The chip says nothing of its erase: the cells outside the ISP area are read
// back blank.
void SM59128_Erase(Sm59State& s) {
  int32_t pages;
  if (!ChooseSm59IspArea(s, pages)) return;
  if (!SM59128_EnterProgram(s, kPortModeDrive51, 0, kEraseMode)) return;
  SyncmosEa(0);
  SetPinLow(kStrobe);
  PutCmd1(kCmd51Wait19);
  PutCmd1(kCmd51Wait19);
  SetPinHigh(kStrobe);
  for (int k = 0; k < kEraseWaits; ++k) {
    PutCmd1(kCmd51Wait1C);
    FlushCommands();
  }
  SyncmosEa(1);
  PutCmd1(kCmd51ShortWait);
  FlushCommands();
  PowerDown();
  SM59128_Compare(s, Mcs51Pass::kBlankCheck);
}

// One lock cycle; the lock cannot be read in this mode.
void SM59128_Lock(Sm59State& s) {
  if (!SM59128_EnterProgram(s, kPortModeDrive51, 0, kLockMode)) return;
  SyncmosEa(0);
  SetPinLow(kStrobe);
  SetPinHigh(kStrobe);
  PutCmd1(kCmd51LongWait);
  SyncmosEa(1);
  SetPortMode(kPortModeDrive51);
  PutCmd2(kCmd51DataPort, 0xFF);
  FlushCommands();
  PowerDown();
  NoteResult(kLockNotChecked);
}

// A configuration cycle at `address` in `mode`: EA low around a strobe.
void SM59128_ConfigCycle(Sm59State& s, uint32_t address, const char* mode) {
  if (!SM59128_EnterProgram(s, kPortModeRead51, address, mode)) return;
  FlushCommands();
  SyncmosEa(0);
  FlushCommands();
  SetPinLow(kStrobe);
  FlushCommands();
  PutCmd1(kCmd51LongWait);
  SetPinHigh(kStrobe);
  FlushCommands();
  PutCmd1(kCmd51LongWait);
  SyncmosEa(1);
  FlushCommands();
  PowerDown();
}

// The ISP size the chip holds (one byte at the top of the code space); false
// (everything off) on a weak supply.
bool SM59128_ReadIspSize(Sm59State& s, uint8_t& size) {
  SM59128_PowerUp(kReadVccMv);
  Mcs51SetAddress(s, kConfigReadAt);
  SetMcs51ModePins(s, kConfigReadMode);
  SetPinLow(Pin51::kPsen);
  SyncmosEa(0);
  if (!Mcs51SupplyHolds()) return false;
  FlushCommands();
  ReadReply256(ReplyBuffer);
  size = ReplyBuffer[0];
  SyncmosEa(1);
  PowerDown();
  return true;
}

// The box item of a size read: anything above 8 pages means none.
int32_t SM59128_IspItem(uint8_t size) { return size < kSm59IspItems ? size : 0; }

void SM59128_ReadConfig(Sm59State& s) {
  uint8_t size;
  if (!SM59128_ReadIspSize(s, size)) return;
  char text[16];
  std::snprintf(text, sizeof text, "ISP=%02x,", size);
  LogLine(text);
  s.arg[kSyncmosBox1] = SM59128_IspItem(size);
}

// The ISP size of the box, read back: a cycle the chip did not take is no
// success. The byte itself is compared: "no ISP area" written reads 0, where
// a bus no chip drives reads 0xFF, which the box would also show as none.
void SM59128_WriteConfig(Sm59State& s) {
  int32_t pages;
  if (!ChooseSm59IspArea(s, pages)) return;
  SM59128_ConfigCycle(s, kSm59ConfigBase + 2 * static_cast<uint32_t>(pages), kConfigMode);
  if (ErrorFlag != 0) return;
  uint8_t size;
  if (SM59128_ReadIspSize(s, size) && size != pages) FailWith(kConfigNotTaken);
}

void SM59128_EraseIspArea(Sm59State& s) { SM59128_ConfigCycle(s, kSm59ConfigBase, kIspEraseMode); }

constexpr FamilyOp<Sm59State> kSm59128Ops[] = {
    {kOpErase, SM59128_Erase},          {kOpBlankCheck, SM59128_BlankCheck}, {kOpWrite, SM59128_Write},
    {kOpVerify, SM59128_Verify},        {kOpWriteConfig, SM59128_WriteConfig}, {kOpProtect, SM59128_Lock},
    {kOpRead, SM59128_Read},            {kOpReadConfig, SM59128_ReadConfig},
    {kOpEraseIspArea, SM59128_EraseIspArea},
};
constexpr Family<Sm59State> kSm59128Family{
    .keys = kSm59128Keys,
    .choose = SM59128_Choose,
    .setUp = SM59128_Init,
    .chip = SM59128_Chip,
    .lists = {.fixedList = kSm59128List, .configSets = kSm59128Grid},
    .ops = kSm59128Ops,
};

}  // namespace

const FamilyFacts SM59128_Facts{1, static_cast<int32_t>(kSm59RowCount - 1), kSm59128Keys};

int32_t SM59128_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SM59128_State, kSm59128Family, op, buffer, arg, directives);
}
