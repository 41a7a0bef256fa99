// Winbond W78E51 to W78E516, their B versions and W77E54/58 in parallel mode,
// in the socket or on the 44-pin adapter: 12.5 V on EA for erase and program,
// reads strobe by strobe into 64-byte replies at 3300 mV, writes at 5000 mV
// after the company and device codes matched the line's, and three option
// bytes at the top of the address space.
#include <cstdio>
#include <iterator>

#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_frame.h"
#include "shell/pictures.h"

namespace {

struct W7851Row {
  char name[24];
  int32_t lastAddress;  // inclusive
};
constexpr W7851Row W7851RowOf(const char* name, int32_t last) {
  W7851Row row{};
  CopyName(row.name, name);
  row.lastAddress = last;
  return row;
}

// The 64 KB parts stop one byte short of 0xFFFF, where the lock byte lives.
constexpr W7851Row kW7851Rows[] = {
    W7851RowOf("Exit", 0),
    W7851RowOf("1: W78E51  (4K)", 0xFFF),
    W7851RowOf("2: W78E52  (8K)", 0x1FFF),
    W7851RowOf("3: W78E54  (16K)", 0x3FFF),
    W7851RowOf("4: W78E58  (32K)", 0x7FFF),
    W7851RowOf("5: W78E516  (64K)", 0xFFFE),
    W7851RowOf("6: W78E51B  (4K)", 0xFFF),
    W7851RowOf("7: W78E52B  (8K)", 0x1FFF),
    W7851RowOf("8: W78E54B  (16K)", 0x3FFF),
    W7851RowOf("9: W78E58B  (32K)", 0x7FFF),
    W7851RowOf("10: W78E516B  (64K)", 0xFFFE),
    W7851RowOf("11: W77E54  (16K)", 0x3FFF),
    W7851RowOf("12: W77E58  (32K)", 0x7FFF),
};
constexpr size_t kW7851RowCount = std::size(kW7851Rows);
W7851Row W7851_Table[kW7851RowCount];

constexpr AddressLine kW7851Address[] = {{8, 21},  {9, 22},  {10, 23}, {11, 24},
                                         {12, 25}, {13, 26}, {14, 27}, {15, 28}};
constexpr int8_t kW7851ModePins[] = {Pin51::P3(0), Pin51::P3(1), Pin51::P3(2)};
constexpr Mcs51Bus kW7851Bus{kW7851Address, kW7851ModePins};
Mcs51State W7851_State{kW7851Bus};

constexpr DeviceKey kW7851Keys[] = {kMcs51GridKey};

constexpr int kProgStrobe = Pin51::P3(6);
constexpr int kReadStrobeA = Pin51::P3(3);
constexpr int kReadStrobeB = Pin51::P3(7);
constexpr int32_t kReadVccMv = 3300;
constexpr int32_t kWriteVccMv = 5000;
constexpr int32_t kVppMv = 12500;
constexpr uint32_t kOptionAt[] = {0xFFFF, 0xFFFE, 0xFFFD};

// P3.0 P3.1 P3.2 of each operation.
constexpr const char* kIdMode = "HLL";
constexpr const char* kEraseMode = "HLL";

constexpr const char* kWrongChip = "Ош.модели!";
constexpr const char* kOptionNotTaken = "Ошибка записи конфигурации!*配置写入错误!";

const char* const kW7851List[] = {"$Fonc:",     "21 Стир.",  "22 Пров.",     "23 Зпс. ",      "24 Сверка",
                                  "26 Защита  ", "$DisTool:", "25,29,30,31,", "$Gridw:Опции:", "Seed0",
                                  "FFFF",        "Seed1",     "FFFF",         "$end"};
const char* const kW7851Grid[] = {"0: (只有一种类型)",
                                  "n=Lock(加锁),v=0,a=0,b=0",
                                  "n=MOVC(禁止MOVC指令),v=0,a=0,b=1",
                                  "n=Encryption(加密),v=0,a=0,b=2",
                                  "n=Crystal(石英晶体),v=0,a=0,b=7,0=>24MГц,1=<24MГц",
                                  "$end"};

bool W7851_Choose(Mcs51State& s) {
  auto serves = [](const W7851Row& row) {
    return row.lastAddress > 0 && Mcs51FitsBuffer(static_cast<uint32_t>(row.lastAddress));
  };
  const W7851Row* row = SelectRow(s, W7851_Table, kW7851Rows, +serves);
  if (row == nullptr) return false;
  s.lastAddress = static_cast<uint32_t>(row->lastAddress);
  return ChooseMcs51Placement(s);
}

void W7851_Init(Mcs51State& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetVccLevel(kWriteVccMv);
  SetVppLevel(kVppMv);
}

ChipDescription W7851_Chip(const Mcs51State& s) { return Mcs51Chip(s, Mcs51Contact::kSocket40); }

// Program mode at `vccMv`: all pins low, then high, supply on, no clock, PSEN
// and EA high, ALE low, the mode pins and both strobes low. False, with
// everything off, when the supply is weak.
bool W7851_Enter(Mcs51State& s, int32_t vccMv) {
  SetVccLevel(vccMv);
  LeavePinTestMode();
  SetAllPins(0);
  PutCmd1(kCmd51LongWait);
  SetAllPins(1);
  SetVccPin(SocketVccPin);
  SetClockPin(0);
  SetPinOption(Pin51::kXtal1, 0);
  SetPortMode(kPortModeRead51);
  SetPinLow(Pin51::kXtal1);
  SetVppLevel(kVppMv);
  SetPinHigh(Pin51::kPsen);
  SetPinLow(Pin51::kProg);
  SetPinHigh(Pin51::kEa);
  SetMcs51ModePins(s, "LLL");
  SetPinLow(kReadStrobeA);
  SetPinLow(kProgStrobe);
  SetPinLow(kReadStrobeB);
  SetPortMode(kPortModeRead51);
  PutCmd1(kCmd51LongWait);
  FlushCommands();
  return Mcs51SupplyHolds();
}

// One byte of the data port into the pending 64-byte reply.
void W7851_ReadStrobe(Mcs51State&) {
  SetPinHigh(kReadStrobeA);
  SetPinLow(kReadStrobeB);
  SetPinLow(kReadStrobeA);
  PutCmd1(kCmd51LatchData);
  SetPinHigh(kReadStrobeB);
}

void W7851_ProgramByte(Mcs51State&, uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinLow(kProgStrobe);
  for (int k = 0; k < 3; ++k) PutCmd1(kCmd51Wait19);
  SetPinHigh(kProgStrobe);
}

bool W7851_Pass(Mcs51State& s, Mcs51Pass pass) {
  if (!W7851_Enter(s, kReadVccMv)) return false;
  return Mcs51ReadBlocks(s, pass, {.blockSize = 64, .strobe = W7851_ReadStrobe});
}

// The company and device codes at addresses 0 and 1 into LastReadId; false
// when the supply was weak. Everything is off after it.
bool W7851_ReadIdBytes(Mcs51State& s) {
  if (!W7851_Enter(s, kReadVccMv)) return false;
  SetMcs51ModePins(s, kIdMode);
  SetPinLow(kReadStrobeA);
  SetPinLow(kProgStrobe);
  SetPinLow(kReadStrobeB);
  Mcs51SetAddress(s, 0);
  for (int k = 0; k < 2; ++k) {
    W7851_ReadStrobe(s);
    Mcs51NextAddress(s);
  }
  ReadReply64(ReplyBuffer);
  PowerDown();
  const uint32_t at[] = {0, 1};
  KeepMcs51Id(ReplyBuffer, at);
  return true;
}

// The security byte at 0xFFFF, which stays readable under the lock: bit 0 at 0
// is the lock, and code reads then answer 0xFF.
bool W7851_Locked(Mcs51State& s, uint8_t& security) {
  if (!W7851_Enter(s, kReadVccMv)) return false;
  Mcs51SetAddress(s, kOptionAt[0]);
  W7851_ReadStrobe(s);
  ReadReply64(ReplyBuffer);
  PowerDown();
  security = ReplyBuffer[0];
  return (security & 1) == 0;
}

// A pass that read what a locked chip answers asks the security byte: a
// locked chip fails with the protection's message.
void W7851_Check(Mcs51State& s, Mcs51Pass pass) {
  const bool passed = W7851_Pass(s, pass);
  Mcs51PassNotLocked(s, Mcs51PassShowsHidden(s, pass, passed), W7851_Locked);
}

void W7851_Read(Mcs51State& s) { W7851_Check(s, Mcs51Pass::kRead); }
void W7851_BlankCheck(Mcs51State& s) { W7851_Check(s, Mcs51Pass::kBlankCheck); }
void W7851_Verify(Mcs51State& s) { W7851_Check(s, Mcs51Pass::kVerify); }

// The chip gives no status: the code is read back.
void W7851_Write(Mcs51State& s) {
  if (!CheckMcs51Id(s, W7851_ReadIdBytes, {.bytes = 2, .logPairs = false, .refusal = kWrongChip})) return;
  if (!W7851_Enter(s, kWriteVccMv)) return;
  SetPortMode(kPortModeDrive51);
  SetPinOption(Pin51::kXtal2, 1);
  SetPinHigh(kReadStrobeB);
  SetPinHigh(kProgStrobe);
  if (!Mcs51ApplyVpp()) return;
  PutCmd1(kCmd51Wait1C);
  Mcs51SetAddress(s, 0);
  FlushCommands();
  Mcs51WriteBytes(s, {.flushEvery = 256, .program = W7851_ProgramByte});
  if (ErrorFlag == 0) W7851_Verify(s);
}

void W7851_Erase(Mcs51State& s) {
  if (!W7851_Enter(s, kWriteVccMv)) return;
  SetPortMode(kPortModeDrive51);
  SetPinHigh(kProgStrobe);
  SetMcs51ModePins(s, kEraseMode);
  SetPinHigh(kReadStrobeB);
  Mcs51SetAddress(s, 0);
  PutCmd2(kCmd51DataPort, 0xFF);
  FlushCommands();
  if (!Mcs51ApplyVpp()) return;
  SetPinLow(kProgStrobe);
  PutCmd1(kCmd51Wait1C);
  SetPinHigh(kProgStrobe);
  PutCmd1(kCmd51Wait1C);
  FlushCommands();
  PowerDown();
  // The chip gives no status for its erase: the code is read back blank.
  W7851_Pass(s, Mcs51Pass::kBlankCheck);
}

// One option byte at `address`: program mode, the byte, 12.5 V and four
// program strobes, then a read strobe; everything off after it.
bool W7851_ProgramOption(Mcs51State& s, uint32_t address, uint8_t b) {
  if (!W7851_Enter(s, kWriteVccMv)) return false;
  SetPortMode(kPortModeDrive51);
  SetPinHigh(kReadStrobeB);
  SetPinHigh(kProgStrobe);
  // After the entry, whose all-pins steps would leave another address on the pins.
  Mcs51SetAddress(s, address);
  PutCmd2(kCmd51DataPort, b);
  FlushCommands();
  if (!Mcs51ApplyVpp()) return false;
  for (int k = 0; k < 4; ++k) {
    SetPinLow(kProgStrobe);
    for (int w = 0; w < 3; ++w) PutCmd1(kCmd51Wait19);
    SetPinHigh(kProgStrobe);
  }
  SetPinHigh(kReadStrobeA);
  SetPinLow(kReadStrobeB);
  SetPinLow(kReadStrobeA);
  SetPinHigh(kReadStrobeB);
  FlushCommands();
  PowerDown();
  return true;
}

// Reads the option bytes back (they stay readable under the lock). On the
// 64 KB parts 0xFFFE and 0xFFFD are code, which the lock hides: only the
// security byte is compared there. False, failed at the first byte that did
// not take.
bool W7851_OptionsTook(Mcs51State& s, const uint8_t (&bytes)[3]) {
  const uint32_t first = s.lastAddress >= kOptionAt[2] ? kOptionAt[0] : kOptionAt[2];
  if (!W7851_Enter(s, kReadVccMv)) return false;
  Mcs51SetAddress(s, first);
  for (uint32_t a = first; a <= kOptionAt[0]; ++a) {
    W7851_ReadStrobe(s);
    Mcs51NextAddress(s);
  }
  ReadReply64(ReplyBuffer);
  PowerDown();
  for (size_t k = 0; k < std::size(bytes) && kOptionAt[k] >= first; ++k) {
    const uint8_t read = ReplyBuffer[kOptionAt[k] - first];
    if (read == bytes[k]) continue;
    LogLine(kOptionNotTaken);
    FailAt(kOptionAt[k], read);
    return false;
  }
  return true;
}

// The lock byte from the grid and the two word-grid bytes at 0xFFFF, 0xFFFE
// and 0xFFFD; ground stays on pin 20 throughout. The bytes are read back once
// the chip has answered its identification: a bus no chip drives could read
// as the bytes written.
void W7851_Protect(Mcs51State& s) {
  const uint8_t bytes[] = {static_cast<uint8_t>(s.arg[0]), static_cast<uint8_t>(s.arg[64]),
                           static_cast<uint8_t>(s.arg[65])};
  if (!Mcs51ChipAnswers(s, W7851_ReadIdBytes, false)) return;
  for (size_t k = 0; k < std::size(bytes); ++k) {
    if (!W7851_ProgramOption(s, kOptionAt[k], bytes[k])) return;
  }
  if (!W7851_OptionsTook(s, bytes)) return;
  char text[24];
  std::snprintf(text, sizeof text, "%02x,%02x,%02x", bytes[0], bytes[1], bytes[2]);
  LogLine(text);
}

void W7851_ReadId(Mcs51State& s) {
  if (!W7851_ReadIdBytes(s)) return;
  char text[16];
  std::snprintf(text, sizeof text, "%02x,%02x", LastReadId[0], LastReadId[1]);
  LogLine(text);
}

constexpr FamilyOp<Mcs51State> kW7851Ops[] = {
    {kOpErase, W7851_Erase},   {kOpBlankCheck, W7851_BlankCheck}, {kOpWrite, W7851_Write},
    {kOpVerify, W7851_Verify}, {kOpProtect, W7851_Protect},       {kOpRead, W7851_Read},
    {kOpReadId, W7851_ReadId},
};
constexpr Family<Mcs51State> kW7851Family{
    .keys = kW7851Keys,
    .choose = W7851_Choose,
    .setUp = W7851_Init,
    .chip = W7851_Chip,
    .lists = {.fixedList = kW7851List, .configSets = kW7851Grid},
    .ops = kW7851Ops,
};

}  // namespace

const FamilyFacts W7851_Facts{1, static_cast<int32_t>(kW7851RowCount - 1), kW7851Keys};

int32_t W7851_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(W7851_State, kW7851Family, op, buffer, arg, directives);
}
