#include "modules/mcs51/w78e5x.h"

#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/pictures.h"

namespace {

constexpr int kP34Strobe = Pin51::P3(4);  // byte strobe, high at rest
constexpr int kP35 = Pin51::P3(5);
constexpr int kP36Area = Pin51::P3(6);    // high: the 4 KB area (and the option byte)
constexpr uint8_t kCmdByteWait = 0x1D;

constexpr int32_t kReadVccMv = 3300;
constexpr int32_t kWriteVccMv = 5000;
constexpr int32_t kEaHighMv = 5000;  // the write routes EA/VPP as a 5 V logic high
constexpr uint32_t kOptionAddress = 0xFFFF;

constexpr AddressLine kW78Address[] = {{8, 21},  {9, 22},  {10, 23}, {11, 24}, {12, 25},
                                       {13, 26}, {14, 27}, {15, 28}, {16, 17}};
constexpr int8_t kW78ModePins[] = {Pin51::P3(3), Pin51::P3(2), Pin51::P3(1), Pin51::P3(0)};

// P3.3 P3.2 P3.1 P3.0 of each operation.
constexpr const char* kReadMode = "LLLL";
constexpr const char* kEraseMode = "LHHL";
constexpr const char* kProgramMode = "LLLH";
constexpr const char* kIdByte1Mode = "HHLL";

constexpr const char* kOptionNotTaken = "Ошибка записи конфигурации!*配置写入错误!";

// Program mode at the operation's level: supply on, the chip reset by one RST
// pulse, EA low, P3.4 high. False, with everything off, when the supply is
// weak.
bool W78PowerUp(int32_t vccMv) {
  SetVccLevel(vccMv);
  LeavePinTestMode();
  SetVccPin(SocketVccPin);
  SetClockPin(0);
  SetPinOption(Pin51::kXtal2, 1);
  SetPinOption(Pin51::kXtal1, 1);
  SetPortMode(kPortModeRead51);
  SetPinLow(Pin51::kPsen);
  SetPinLow(Pin51::kProg);
  SetPinLow(Pin51::kEa);
  SetPinHigh(Pin51::P2(7));
  SetPinHigh(Pin51::P2(6));
  SetPinHigh(kP36Area);
  SetPinHigh(Pin51::P3(7));
  SetPinHigh(Pin51::kRst);
  PutCmd1(kCmd51ShortWait);
  SetPinLow(Pin51::kRst);
  PutCmd1(kCmd51ShortWait);
  SetPinHigh(kP34Strobe);
  FlushCommands();
  SetPortMode(kPortModeRead51);
  return Mcs51SupplyHolds();
}

void W78ProgramByte(Mcs51State&, uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinLow(kP34Strobe);
  PutCmd1(kCmdByteWait);
  SetPinHigh(kP34Strobe);
}

// Moves a block past the code over the gap to the area, and raises P3.6 at the
// area's first block; it stays high to the end of the pass.
void W78AtBlock(Mcs51State& base, Mcs51Block& block) {
  W78State& s = static_cast<W78State&>(base);
  if (block.buffer > s.layout.codeEnd && block.buffer < s.layout.areaStart) block.buffer = s.layout.areaStart;
  if (block.buffer >= s.layout.areaStart && !s.areaSelected) {
    SetPinHigh(kP36Area);
    s.areaSelected = true;
  }
}

enum class W78Pass { kRead, kCompare, kBlankCheck };

// The rows with a boot window show it at 0x3800; a read goes on with P3.6 high
// from the end of the code. Every other row keeps the area right behind the code.
W78Layout LayoutOf(const W78State& s, W78Pass pass) {
  const uint32_t code = static_cast<uint32_t>(s.chip->codeEnd);
  W78Layout layout{code, code + 1, static_cast<uint32_t>(s.chip->totalEnd)};
  if (W78InBootWindow(s)) {
    constexpr uint32_t kWindowStart = 0x3800;
    constexpr uint32_t kWindowEnd = 0x3FFF;
    layout.areaStart = pass == W78Pass::kRead ? code + 1 : kWindowStart;
    layout.last = kWindowEnd;
  }
  if (pass == W78Pass::kBlankCheck && s.way->blankCheckKey && s.Key("bla=") != 0) layout.last = code;
  return layout;
}

void BeginPass(W78State& s, W78Pass pass) {
  s.layout = LayoutOf(s, pass);
  s.lastAddress = s.layout.last;
  s.areaSelected = false;
}

// Read mode at the read level: P3.3-P3.0 low, P3.6, P3.4 and P3.5 low.
bool W78EnterRead(W78State& s) {
  if (!W78PowerUp(kReadVccMv)) return false;
  SetMcs51ModePins(s, kReadMode);
  SetPinLow(kP36Area);
  SetPinLow(kP34Strobe);
  SetPinLow(kP35);
  FlushCommands();
  return true;
}

bool RunW78Pass(W78State& s, W78Pass pass, Mcs51Pass frame) {
  BeginPass(s, pass);
  if (!W78EnterRead(s)) return false;
  return Mcs51ReadBlocks(s, frame, {.atBlock = W78AtBlock});
}

// The option byte at 0xFFFF of the option space (P3.6 high), power left on.
uint8_t W78ReadOptionByte(W78State& s) {
  SetPortMode(kPortModeRead51);
  SetMcs51ModePins(s, kReadMode);
  SetPinHigh(kP36Area);
  SetPinLow(kP34Strobe);
  SetPinLow(kP35);
  Mcs51SetAddress(s, kOptionAddress);
  ReadReply256(ReplyBuffer);
  return ReplyBuffer[0];
}

// Option bit 0 at 0 is the lock: code and area then read 0xFF.
bool W78Locked(Mcs51State& base, uint8_t& option) {
  auto& s = static_cast<W78State&>(base);
  if (!W78PowerUp(kReadVccMv)) return false;
  option = W78ReadOptionByte(s);
  PowerDown();
  return (option & 1) == 0;
}

// A pass that read what a locked chip answers asks the option byte: a locked
// chip fails with the protection's message.
void CheckW78Pass(W78State& s, W78Pass pass, Mcs51Pass frame) {
  const bool passed = RunW78Pass(s, pass, frame);
  Mcs51PassNotLocked(s, Mcs51PassShowsHidden(s, frame, passed), W78Locked);
}

// The two identification bytes, by their mode patterns, into LastReadId;
// false on a weak supply.
bool W78ReadIdBytes(Mcs51State& base) {
  auto& s = static_cast<W78State&>(base);
  if (!W78PowerUp(kReadVccMv)) return false;
  SetPortMode(kPortModeRead51);
  SetMcs51ModePins(s, s.way->idByte0Mode);
  SetPinLow(kP35);
  SetPinLow(kP34Strobe);
  FlushCommands();
  ReadReply256(ReplyBuffer);
  const uint8_t first = ReplyBuffer[0];
  SetPinHigh(kP34Strobe);
  SetMcs51ModePins(s, kIdByte1Mode);
  SetPinLow(kP34Strobe);
  FlushCommands();
  ReadReply256(ReplyBuffer);
  const uint8_t id[] = {first, ReplyBuffer[0]};
  const uint32_t at[] = {0, 1};
  KeepMcs51Id(id, at);
  SetPinHigh(kP34Strobe);
  PowerDown();
  return true;
}

}  // namespace

const Mcs51Bus kW78e5xBus{kW78Address, kW78ModePins};

const char* const kW78e5xGrid[] = {
    "0: ",
    "n=Lock(加锁),v=0,a=0,b=0",
    "n=MOVC,v=1,a=0,b=1,0=Запр.MOVC*禁止MOVC,1=Разр.MOVC*允许MOVC,",
    "n=Encryption(加密),v=1,a=0,b=2",
    "n=Crystal(石英晶体),v=1,a=0,b=7,0=>24MГц,1=<=24MГц",
    "1: 77e516,77le516",
    "n=Lock(加锁),v=0,a=0,b=0",
    "n=MOVC,v=1,a=0,b=1,0=Запр.MOVC*禁止MOVC,1=Разр.MOVC*允许MOVC,",
    "n=Encryption(加密),v=1,a=0,b=2",
    "n=H/W Reboot=P2.6,P2.7,v=1,a=0,b=4",
    "n=H/W Reboot=P4.3,v=1,a=0,b=5",
    "n=Crystal(石英晶体),v=1,a=0,b=7,0=>24MГц,1=<24MГц",
    "2: 77e532",
    "n=Lock(加锁),v=0,a=0,b=0",
    "n=MOVC,v=1,a=0,b=1,0=Запр.MOVC*禁止MOVC,1=Разр.MOVC*允许MOVC,",
    "n=Encryption(加密),v=1,a=0,b=2",
    "n=H/W Reboot=P2.6,P2.7,v=1,a=0,b=4",
    "n=H/W Reboot=P4.3,v=1,a=0,b=5",
    "n=NVM,v=1,a=0,b=6",
    "3: 78erd2",
    "n=Lock(加锁),v=0,a=0,b=0",
    "n=MOVC,v=1,a=0,b=1,0=Запр.MOVC*禁止MOVC,1=Разр.MOVC*允许MOVC,",
    "n=Encryption(加密),v=1,a=0,b=2",
    "n=Clock(指令时钟数),v=1,a=0,b=3,0=6 Clock,1=12 clock",
    "n=H/W Reboot=P2.6,P2.7,v=1,a=0,b=4",
    "n=H/W Reboot=P4.3,v=1,a=0,b=5",
    "n=Crystal(石英晶体),v=1,a=0,b=7,0=>24MГц,1=<24MГц",
    "4: w79e201",
    "n=Lock(加锁),v=0,a=0,b=0",
    "n=MOVC,v=1,a=0,b=1,0=Запр.MOVC*禁止MOVC,1=Разр.MOVC*允许MOVC,",
    "n=Encryption(加密),v=1,a=0,b=2",
    "n=H/W Reboot=P4.0,v=1,a=0,b=3",
    "5: W79e559/659   68pin",
    "n=Lock(加锁),v=0,a=0,b=0",
    "n=MOVC,v=1,a=0,b=1,0=Запр.MOVC*禁止MOVC,1=Разр.MOVC*允许MOVC,",
    "n=H/W Reboot=P2.6,P2.7,v=1,a=0,b=4",
    "n=H/W Reboot=P4.3,v=1,a=0,b=5",
    "n=Crystal(石英晶体),v=1,a=0,b=7,0=>24MГц,1=<24MГц",
    "6: 78e516D",
    "n=Lock(加锁),v=0,a=0,b=0",
    "n=MOVC,v=1,a=0,b=1,0=Запр.MOVC*禁止MOVC,1=Разр.MOVC*允许MOVC,",
    "n=Clock(指令时钟数),v=1,a=0,b=5,0=6 Clock,1=12 clock",
    "n=Gain,v=1,a=0,b=7,0=Half,1=Full",
    "7: 78e51/2/4D",
    "n=Lock(加锁),v=0,a=0,b=0",
    "n=MOVC,v=1,a=0,b=1,0=Запр.MOVC*禁止MOVC,1=Разр.MOVC*允许MOVC,",
    "n=CBS(复位地址),v=1,a=0,b=2,0=BOOT 0x3800,1=BOOT AP",
    "n=NSR(降低噪声),v=1,a=0,b=3",
    "n=Clock(指令时钟数),v=1,a=0,b=5,0=6 Clock,1=12 clock",
    "n=Gain,v=1,a=0,b=7,0=Half,1=Full",
    "$end",
};

// Erase, blank check, write, verify, option byte: the Go list.
const char* const kW78e5xList[] = {"$Fonc:",   "21 Стир.", "22 Пров.",    "23 Зпс. ",     "24 Сверка",
                                   "26 Защита  ", "$DisTool:", "25,29,30,31,", "$end"};

bool W78Choose(W78State& s, W78Row (&table)[kW78e5xRowCount]) {
  auto serves = [](const W78Row& row) { return Mcs51FitsBuffer(static_cast<uint32_t>(row.totalEnd)); };
  const W78Row* row = SelectRow(s, table, kW78e5xRows, +serves, RowRule{.firstRow = 0});
  if (row == nullptr) return false;
  s.chip = row;
  s.lastAddress = static_cast<uint32_t>(row->totalEnd);
  return ChooseMcs51Placement(s);
}

void W78SetUp(W78State& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetVppLevel(kEaHighMv);
}

bool W78InBootWindow(const W78State& s) {
  return s.way->bootWindow && s.chip->totalEnd == s.chip->codeEnd && s.chip->codeEnd < 0x3800;
}

uint32_t W78ShownEnd(const W78State& s) { return LayoutOf(s, W78Pass::kCompare).last; }

ChipDescription W78Chip(const W78State& s) {
  ChipDescription chip = Mcs51Chip(s, Mcs51Contact::kSocket40);
  chip.lastCodeAddress = static_cast<int32_t>(W78ShownEnd(s));
  return chip;
}

void W78Read(W78State& s) { CheckW78Pass(s, W78Pass::kRead, Mcs51Pass::kRead); }
void W78BlankCheck(W78State& s) { CheckW78Pass(s, W78Pass::kBlankCheck, Mcs51Pass::kBlankCheck); }
void W78Verify(W78State& s) { CheckW78Pass(s, W78Pass::kCompare, Mcs51Pass::kVerify); }

void W78Erase(W78State& s) {
  if (!W78PowerUp(kWriteVccMv)) return;
  SetPortMode(kPortModeDrive51);
  SetMcs51ModePins(s, kEraseMode);
  SetPinHigh(kP35);
  SetPinLow(kP34Strobe);
  SetPinHigh(kP36Area);
  for (int k = 0; k < 4; ++k) PutCmd1(kCmd51LongWait);
  FlushCommands();
  PowerDown();
  // The chip gives no status for its erase: code and area are read back blank.
  RunW78Pass(s, W78Pass::kCompare, Mcs51Pass::kBlankCheck);
}

void W78Write(W78State& s) {
  BeginPass(s, W78Pass::kCompare);
  if (!W78PowerUp(kWriteVccMv)) return;
  SetPortMode(kPortModeDrive51);
  SetMcs51ModePins(s, kProgramMode);
  SetPinLow(kP36Area);
  SetPinHigh(kP34Strobe);
  SetPinHigh(kP35);
  Mcs51SetAddress(s, 0);
  FlushCommands();
  if (!Mcs51ApplyVpp()) return;
  Mcs51WriteBytes(s, {.flushEvery = 256, .program = W78ProgramByte, .atBlock = W78AtBlock});
  // The chip gives no status: code and area are read back.
  if (ErrorFlag == 0) W78Verify(s);
}

// The option byte from the grid at 0xFFFF of the option space (P3.6 high), no
// VPP; then read back there, since the chip gives no status. The chip must
// first answer its identification: a bus no chip drives could read as the
// byte written.
void W78WriteOption(W78State& s) {
  const uint8_t b = static_cast<uint8_t>(s.arg[0]);
  if (!Mcs51ChipAnswers(s, W78ReadIdBytes, false)) return;
  if (!W78PowerUp(kWriteVccMv)) return;
  SetPortMode(kPortModeDrive51);
  SetMcs51ModePins(s, kProgramMode);
  SetPinHigh(kP36Area);
  SetPinHigh(kP34Strobe);
  SetPinHigh(kP35);
  Mcs51SetAddress(s, kOptionAddress);
  FlushCommands();
  W78ProgramByte(s, b);
  const uint8_t read = W78ReadOptionByte(s);
  PowerDown();
  SetVccLevel(kReadVccMv);
  if (read != b) {
    LogLine(kOptionNotTaken);
    FailAt(kOptionAddress, read);
  }
}

// The two identification bytes, by their mode patterns, logged.
void W78ReadId(W78State& s) {
  if (!W78ReadIdBytes(s)) return;
  char text[16];
  std::snprintf(text, sizeof text, "%02x,%02x", LastReadId[0], LastReadId[1]);
  LogLine(text);
}
