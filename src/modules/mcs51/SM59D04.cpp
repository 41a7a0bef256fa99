// SyncMOS SM89D02G2 and SM89D04G2 in parallel mode, DIP40 in the socket only:
// each operation opens the writer with a serial key clocked on pin 1 with data
// on pin 3, then works on the parallel bus. The code area may have a gap that
// is neither read, compared nor written. Configuration bytes C0 (lock, ISP
// unlock) and C1 (ISP area size, options) are written together and read back.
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

struct Sm59d04Row {
  char name[16];
  int32_t gapStart;
  int32_t gapEnd;  // first address after the gap
  int32_t lastAddress;
};
constexpr Sm59d04Row Sm59d04ChipRow(const char* name, int32_t gapStart, int32_t gapEnd, int32_t last) {
  Sm59d04Row row{};
  CopyName(row.name, name);
  row.gapStart = gapStart;
  row.gapEnd = gapEnd;
  row.lastAddress = last;
  return row;
}
constexpr Sm59d04Row kSm59d04Rows[] = {
    Sm59d04ChipRow("0: ", 0, 0, 0),
    Sm59d04ChipRow("1: SM89D????", 0x1000, 0x2C00, 0x3FFF),
    Sm59d04ChipRow("2:SM89D02G2", 0x2000, 0x3000, 0x3FFF),
    Sm59d04ChipRow("3:SM89D04G2", 0x3000, 0x3000, 0x3FFF),
};
constexpr size_t kSm59d04RowCount = std::size(kSm59d04Rows);
Sm59d04Row SM59D04_Table[kSm59d04RowCount];

constexpr Mcs51Bus kSm59d04Bus{kSyncmosBits8To15, {}};

struct Sm59d04State : Mcs51State {
  using Mcs51State::Mcs51State;
  const Sm59d04Row* chip = nullptr;
};
Sm59d04State SM59D04_State{kSm59d04Bus};

// new= is read and kept by the writer's lines; it changes nothing.
constexpr DeviceKey kSm59d04Keys[] = {kMcs51GridKey, {"new=", KeyKind::kVariant, 0, 0, 0x7FFFFFFF, false}};

constexpr Mcs51Placement kSm59d04Socket{"vtm2003sm59.bit", Pin51::kGnd, Pin51::kVcc, Pin51::kEa, SocketPins(1, 40)};

constexpr int32_t kReadVccMv = 4400;
constexpr int32_t kVccMv = 5000;
constexpr int32_t kVppLevelMv = 5000;  // set, never routed
constexpr int kKeyClock = 1;
constexpr int kKeyData = 3;
constexpr int kKeyPulsePort = 5;  // below firmware 5 the bitstream clocks the key's opening
constexpr int kOpeningClocks = 11;
constexpr uint8_t kKey[] = {0x55, 0xAA, 0x66, 0x99, 0x5A, 0xA5, 0xB4};
constexpr uint8_t kKeyEnd = 0xFF;
constexpr int kEnable = Pin51::kProg;    // low while the writer works
constexpr int kProgramPin = Pin51::P3(1);  // high for a byte's pulse
constexpr int kPageSize = 64;
constexpr int kEraseWaits = 20;
constexpr int kLockBit = 7;         // of C0: 0 locks the chip
constexpr int kIspUnlockBit = 5;    // of C0

constexpr const char* kPackageRefused = "Корпус не поддерживается!*不支持此封装!";
constexpr const char* kConfigNotTaken = "Ошибка записи конфигурации!*配置写入错误!";

// The Go entry that writes the configuration runs op 25, after verify.
const char* const kSm59d04List[] = {"$Fonc:",      "21 Стир.",      "22 Пров.",     "23 Зпс. ",      "24 Сверка",
                                    "25 Зп.Кфг",   "$DisTool:",     "26,28,30,31,", "$Radio1:02,ISP адрес", "0 : НетISP",
                                    "1 стр.: 512", "2 стр.: 1K",    "3 стр.: 1.5K", "4 стр.: 2K",    "5 стр.: 2.5K",
                                    "6 стр.: 3K",  "7 стр.: 3.5K",  "8 стр.: 4K",   "$end"};
const char* const kSm59d04Grid[] = {"0: ",
                                    "n=FUSE0,c=1,m=01,a=1,b=0",
                                    "n=FUSE1,c=1,m=02,a=1,b=1",
                                    "n=FUSE0,c=1,m=04,a=1,b=2",
                                    "n=FUSE1,c=1,m=08,a=1,b=3",
                                    "n=Ext_isp_unlock ,v=1,a=0,b=5",
                                    "n=Lock(加密保护),v=1,a=0,b=7",
                                    "n=Lvd   ,v=1,a=1,b=4",
                                    "n=Clk6t ,v=1,a=1,b=5",
                                    "n=Wdten ,v=1,a=1,b=6",
                                    "n=Clk out disable ,v=1,a=1,b=7",
                                    "$end"};

bool ServesSm59d04Row(const Sm59d04Row& row) {
  return row.lastAddress > 0 && row.gapStart <= row.gapEnd && row.gapEnd <= row.lastAddress &&
         Mcs51FitsBuffer(static_cast<uint32_t>(row.lastAddress));
}

bool SM59D04_Choose(Sm59d04State& s) {
  const Sm59d04Row* row = SelectRow(s, SM59D04_Table, kSm59d04Rows, ServesSm59d04Row);
  if (row == nullptr) return false;
  // The key lines are wired for DIP40 only.
  if (Mcs51OnAdapter()) return Refuse(s, kPackageRefused);
  s.chip = row;
  s.lastAddress = static_cast<uint32_t>(row->lastAddress);
  return ChooseMcs51Placement(s, kSm59d04Socket, kSm59d04Socket);
}

void SM59D04_Init(Sm59d04State& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  PutCmd1(kCmd51Wait19);
  SetGndPin(Pin51::kGnd);
  SetVppLevel(kVppLevelMv);
}

ChipDescription SM59D04_Chip(const Sm59d04State& s) { return Mcs51Chip(s, Mcs51Contact::kSocket40); }

// One key byte, most significant bit first, each bit clocked on the key
// clock's rising edge, then a ninth clock with the data line high.
void SM59D04_SerialByte(uint8_t b) {
  for (int bit = 7; bit >= 0; --bit) {
    SetPin((b >> bit) & 1, kKeyData);
    SetPinLow(kKeyClock);
    SetPinHigh(kKeyClock);
  }
  SetPinHigh(kKeyData);
  SetPinLow(kKeyClock);
  SetPinHigh(kKeyClock);
  PutCmd1(kCmd51Wait19);
  PutCmd1(kCmdSyncmosFill);
}

// The supply at `vccMv`, then the key that opens the writer; ends with the
// enable pin low, address 0 and P3.4-P3.7 low.
void SM59D04_PowerUp(Sm59d04State& s, int32_t vccMv) {
  SetVccLevel(vccMv);
  LeavePinTestMode();
  SetClockPin(Pin51::kXtal1);
  SetPinOption(Pin51::kXtal2, 0);
  for (int bit = 0; bit < 4; ++bit) SetPinHigh(Pin51::P3(bit));
  SetPortMode(kPortModeRead51);
  SetPinHigh(kEnable);
  SetVccPin(0);

  SetPinLow(Pin51::kEa);
  SetPinHigh(kKeyClock);
  SetPinLow(2);
  SetPinHigh(kKeyData);
  SetPinHigh(Pin51::kRst);
  SetVccPin(SocketVccPin);
  SetPinLow(kEnable);
  SetPinHigh(Pin51::kEa);
  SetPinLow(Pin51::kRst);
  PutCmd1(kCmdSyncmosFill);

  if (FirmwareMajor() < '5') {
    WritePort(kKeyPulsePort, 1);
    WritePort(kKeyPulsePort, 0);
  } else {
    for (int k = 0; k < kOpeningClocks; ++k) {
      SetPinLow(kKeyClock);
      SetPinHigh(kKeyClock);
    }
  }

  PutCmd1(kCmd51Wait19);
  for (uint8_t b : kKey) SM59D04_SerialByte(b);
  PutCmd1(kCmd51Wait19);
  SetPinHigh(kKeyData);
  SM59D04_SerialByte(kKeyEnd);

  SetPinLow(kEnable);
  for (int bit = 0; bit < 4; ++bit) SetPinHigh(Pin51::P3(bit));
  Mcs51SetAddress(s, 0);
  for (int bit = 7; bit >= 4; --bit) SetPinLow(Pin51::P3(bit));
}

void SM59D04_ProgramByte(uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinHigh(kProgramPin);
  PutCmd1(kCmdSyncmosPulse);
  SetPinLow(kProgramPin);
}

// Past the gap's start the walk goes on at its end.
void SM59D04_SkipGap(Mcs51State& base, Mcs51Block& block) {
  const Sm59d04Row& row = *static_cast<Sm59d04State&>(base).chip;
  if (block.buffer >= static_cast<uint32_t>(row.gapStart) && block.buffer < static_cast<uint32_t>(row.gapEnd))
    block.buffer = static_cast<uint32_t>(row.gapEnd);
}

bool SM59D04_ReadBytes(Sm59d04State& s, uint8_t& c0, uint8_t& c1);

// C0 bit 7 low locks the chip: its code then reads 0xFF.
bool SM59D04_Locked(Mcs51State& base, uint8_t& c0) {
  uint8_t c1 = 0;
  if (!SM59D04_ReadBytes(static_cast<Sm59d04State&>(base), c0, c1)) return false;
  return ((c0 >> kLockBit) & 1) == 0;
}

// Whether the pass read what a locked chip answers; a read leaves the gap out.
bool SM59D04_ShowsLock(const Sm59d04State& s, Mcs51Pass pass, bool passed) {
  if (pass != Mcs51Pass::kRead || !passed) return Mcs51PassShowsHidden(s, pass, passed);
  const auto gapStart = static_cast<size_t>(s.chip->gapStart);
  const auto gapEnd = static_cast<size_t>(s.chip->gapEnd);
  return Mcs51AllAre(s.buffer, gapStart, 0xFF) && Mcs51AllAre(s.buffer + gapEnd, s.lastAddress + 1 - gapEnd, 0xFF);
}

bool SM59D04_Pass(Sm59d04State& s, Mcs51Pass pass) {
  SM59D04_PowerUp(s, kReadVccMv);
  if (!Mcs51SupplyHolds()) return false;
  SetPortMode(kPortModeRead51);
  SetPinLow(Pin51::kPsen);
  FlushCommands();
  return Mcs51ReadBlocks(s, pass, {.atBlock = SM59D04_SkipGap});
}

// A pass that read what a locked chip answers asks C0: a locked chip fails
// with the protection's message.
void SM59D04_Check(Sm59d04State& s, Mcs51Pass pass) {
  const bool passed = SM59D04_Pass(s, pass);
  Mcs51PassNotLocked(s, SM59D04_ShowsLock(s, pass, passed), SM59D04_Locked);
}
void SM59D04_Read(Sm59d04State& s) { SM59D04_Check(s, Mcs51Pass::kRead); }
void SM59D04_BlankCheck(Sm59d04State& s) { SM59D04_Check(s, Mcs51Pass::kBlankCheck); }
void SM59D04_Verify(Sm59d04State& s) { SM59D04_Check(s, Mcs51Pass::kVerify); }

// The writer in its page mode: P3.4 and P3.7 frame a page of program pulses.
void SM59D04_OpenPage() {
  SetPinHigh(Pin51::P3(4));
  PutCmd1(kCmd51Wait19);
  SetPinHigh(Pin51::P3(7));
}
void SM59D04_ClosePage() {
  SetPinLow(Pin51::P3(4));
  SetPinLow(Pin51::P3(7));
}

// Program set-up at 5 V: data port driven, the mode pins low; false
// (everything off) on a weak supply.
bool SM59D04_EnterProgram(Sm59d04State& s, bool psenHigh) {
  SM59D04_PowerUp(s, kVccMv);
  SetPortMode(kPortModeDrive51);
  SetPin(psenHigh ? 1 : 0, Pin51::kPsen);
  SetPinLow(kEnable);
  for (int pin : {Pin51::P3(1), Pin51::P3(2), Pin51::P3(3), Pin51::P3(6), Pin51::P3(5), Pin51::P3(4), Pin51::P3(7)})
    SetPinLow(pin);
  return Mcs51SupplyHolds();
}

// 64-byte pages, each framed and flushed on its own; the gap is left out. The
// chip gives no status: the code is read back.
void SM59D04_Write(Sm59d04State& s) {
  if (!SM59D04_EnterProgram(s, false)) return;
  Mcs51SetAddress(s, 0);
  FlushCommands();
  for (uint64_t p = 0; p <= s.lastAddress; p += kPageSize) {
    Mcs51Block page{static_cast<uint32_t>(p), static_cast<uint32_t>(p)};
    SM59D04_SkipGap(s, page);
    p = page.buffer;
    if (p > s.lastAddress) break;
    ShowProgress(static_cast<int32_t>(p));
    Mcs51SetAddress(s, static_cast<uint32_t>(p));
    SM59D04_OpenPage();
    for (int i = 0; i < kPageSize; ++i) {
      SM59D04_ProgramByte(s.buffer[p + static_cast<uint64_t>(i)]);
      Mcs51NextAddress(s);
    }
    SM59D04_ClosePage();
    FlushCommands();
  }
  ShowProgress(-1);
  PowerDown();
  SM59D04_Verify(s);
}

// The chip says nothing of its erase: the cells are read back blank.
void SM59D04_Erase(Sm59d04State& s) {
  SM59D04_PowerUp(s, kVccMv);
  SetPortMode(kPortModeDrive51);
  SetPinHigh(Pin51::kPsen);
  SetPinLow(kEnable);
  SetPinHigh(Pin51::P3(0));
  SetPinHigh(Pin51::P3(6));
  for (int bit = 1; bit <= 5; ++bit) SetPinLow(Pin51::P3(bit));
  Mcs51SetAddress(s, 0xFFFF);
  PutCmd2(kCmd51DataPort, 0xFF);
  if (!Mcs51SupplyHolds()) return;
  SetPinHigh(Pin51::P3(5));
  SetPinHigh(Pin51::P3(7));
  for (int k = 0; k < kEraseWaits; ++k) PutCmd1(kCmd51LongWait);
  SetPinLow(Pin51::P3(5));
  PutCmd1(kCmd51Wait19);
  SetPinLow(Pin51::P3(7));
  SetPinLow(Pin51::P3(0));
  SetPinLow(Pin51::P3(6));
  SetPinHigh(kEnable);
  for (int bit : {5, 0, 6}) SetPinHigh(Pin51::P3(bit));
  FlushCommands();
  PowerDown();
  SM59D04_Pass(s, Mcs51Pass::kBlankCheck);
}

// C0 and C1 as the chip holds them; false (everything off) on a weak supply.
bool SM59D04_ReadBytes(Sm59d04State& s, uint8_t& c0, uint8_t& c1) {
  SM59D04_PowerUp(s, kReadVccMv);
  if (!Mcs51SupplyHolds()) return false;
  SetPortMode(kPortModeRead51);
  SetPinHigh(Pin51::kPsen);
  SetPinLow(kEnable);
  for (int bit = 0; bit < 4; ++bit) SetPinHigh(Pin51::P3(bit));
  Mcs51SetAddress(s, 0);
  for (int bit = 7; bit >= 4; --bit) SetPinLow(Pin51::P3(bit));
  Mcs51SetAddress(s, 0);
  ReadReply256(ReplyBuffer);
  c0 = ReplyBuffer[0];
  c1 = ReplyBuffer[1];
  PowerDown();
  return true;
}

void SM59D04_ReadConfig(Sm59d04State& s) {
  uint8_t c0;
  uint8_t c1;
  if (!SM59D04_ReadBytes(s, c0, c1)) return;
  char text[32];
  std::snprintf(text, sizeof text, "Config C0=%02x, C1=%02x", c0, c1);
  LogLine(text);
  s.arg[0] = c0;
  s.arg[1] = c1;
}

// A chip locked by C0 keeps no ISP unlock: the bit is cleared in Options
// before C0 is written. Both bytes are read back.
void SM59D04_WriteConfig(Sm59d04State& s) {
  if (((s.arg[0] >> kLockBit) & 1) == 0) s.arg[0] &= ~(1 << kIspUnlockBit);
  const uint8_t c0 = static_cast<uint8_t>(s.arg[0]);
  const uint8_t c1 = static_cast<uint8_t>(s.arg[1]);
  if (!SM59D04_EnterProgram(s, true)) return;
  SM59D04_OpenPage();
  Mcs51SetAddress(s, 0);
  SM59D04_ProgramByte(c0);
  Mcs51NextAddress(s);
  SM59D04_ProgramByte(c1);
  SM59D04_ClosePage();
  FlushCommands();
  PowerDown();
  uint8_t read0;
  uint8_t read1;
  if (!SM59D04_ReadBytes(s, read0, read1)) return;
  if (read0 != c0 || read1 != c1) return FailWith(kConfigNotTaken);
  // The part answers no identification, and both bytes unprogrammed read as a
  // bus no chip drives: the read-back shows nothing then.
  if (read0 == 0xFF && read1 == 0xFF) NoteResult(kConfigNotChecked);
}

constexpr FamilyOp<Sm59d04State> kSm59d04Ops[] = {
    {kOpErase, SM59D04_Erase},   {kOpBlankCheck, SM59D04_BlankCheck},   {kOpWrite, SM59D04_Write},
    {kOpVerify, SM59D04_Verify}, {kOpWriteConfig, SM59D04_WriteConfig}, {kOpRead, SM59D04_Read},
    {kOpReadConfig, SM59D04_ReadConfig},
};
constexpr Family<Sm59d04State> kSm59d04Family{
    .keys = kSm59d04Keys,
    .choose = SM59D04_Choose,
    .setUp = SM59D04_Init,
    .chip = SM59D04_Chip,
    .lists = {.fixedList = kSm59d04List, .configSets = kSm59d04Grid},
    .ops = kSm59d04Ops,
};

}  // namespace

const FamilyFacts SM59D04_Facts{1, static_cast<int32_t>(kSm59d04RowCount - 1), kSm59d04Keys};

int32_t SM59D04_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SM59D04_State, kSm59d04Family, op, buffer, arg, directives);
}
