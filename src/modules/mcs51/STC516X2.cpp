// STC89LE51AD/X2 to STC89LE516X2 in parallel mode, in the socket or on the
// 44-pin adapter. Their bus differs from the other 40-pin parts': the
// operation is a ten-pin pattern on port 2, P1.2 and P1.6; the high address
// byte goes out on port 3; the low byte is latched from the data port by a
// strobe on P1.7, and every byte read has its own read strobe. Port 1 of the
// programmer (P1.0-P1.7) is never written as a whole: P1.2, P1.6 and P1.7
// carry the pattern and the latch.
#include <cstdio>
#include <iterator>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_frame.h"
#include "modules/mcs51/stc_parallel.h"
#include "shell/pictures.h"

namespace {

struct Stc516Row {
  char name[28];
  int32_t last;  // inclusive
};

constexpr Stc516Row MakeStc516Row(const char* name, int32_t last) {
  Stc516Row row{};
  CopyName(row.name, name);
  row.last = last;
  return row;
}

constexpr Stc516Row kStc516Rows[] = {
    MakeStc516Row("Exit", 0),
    MakeStc516Row("1:STC89LE51AD/X2   4K", 0x0FFF),
    MakeStc516Row("2:STC89LE52AD/X2   8K", 0x1FFF),
    MakeStc516Row("3:STC89LE54AD/X2   16K", 0x3FFF),
    MakeStc516Row("4:STC89LE58AD/X2   32K", 0x7FFF),
    MakeStc516Row("5:STC89LE516AD/X2   64K", 0xFFFF),
    MakeStc516Row("6:STC89LE516X2   64K", 0xFFFF),
};
constexpr size_t kStc516RowCount = std::size(kStc516Rows);
Stc516Row STC516X2_Table[kStc516RowCount];

// The high address byte on P3.0-P3.7; the pattern pins in the order of the
// patterns below: P2.7 to P2.0, P1.2, P1.6.
constexpr AddressLine kStc516Address[] = {{8, 10},  {9, 11},  {10, 12}, {11, 13},
                                          {12, 14}, {13, 15}, {14, 16}, {15, 17}};
constexpr int8_t kStc516PatternPins[] = {28, 27, 26, 25, 24, 23, 22, 21, 3, 7};
constexpr Mcs51Bus kStc516Bus{kStc516Address, kStc516PatternPins};
Mcs51State STC516X2_State{kStc516Bus};

constexpr DeviceKey kStc516Keys[] = {kMcs51GridKey};

constexpr int kLatch = Pin51::P1(7);     // takes the low address byte from the data port
constexpr int kReadStrobe = Pin51::P2(4);
constexpr int kProgramStrobe = Pin51::P2(6);
constexpr int kEraseStart = Pin51::P2(0);
constexpr int kEraseEnd = Pin51::P2(2);
constexpr uint8_t kPortModeErase = 0xFF;
constexpr int32_t kVccMv = 5000;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kPage = 256;
constexpr int kIspBox = 1;
constexpr int32_t kIspChoices = 16;

constexpr const char* kReadPattern = "HHHHLLLHHL";
constexpr const char* kOptionReadPattern = "HHHHLLLHHH";
constexpr const char* kIdPattern0 = "LLLHLLLHHL";
constexpr const char* kIdPattern1 = "LLLHLLLHHH";
constexpr const char* kWritePattern = "HLLHHLLLHL";
constexpr const char* kOptionWritePattern = "HLLHHLLLHH";
constexpr const char* kErasePattern = "HLLHLHHHHH";

const char* const kStc516List[] = {"$Fonc:",
                                   "21 Стир.",
                                   "22 Пров.",
                                   "23 Зпс. ",
                                   "24 Сверка",
                                   "25 Зпс.Конфиг.",
                                   "$DisTool:",
                                   "26,30,31,",
                                   "$Radio1:15,ISP с E000h",
                                   "ISP блок  7.5K",
                                   "ISP блок  7.0K",
                                   "ISP блок  6.5K",
                                   "ISP блок  6.0K",
                                   "ISP блок  5.5K",
                                   "ISP блок  5.0K",
                                   "ISP блок  4.5K",
                                   "ISP блок  4.0K",
                                   "ISP блок  3.5K",
                                   "ISP блок  3.0K",
                                   "ISP блок  2.5K",
                                   "ISP блок  2.0K",
                                   "ISP блок  1.5K",
                                   "ISP блок  1.0K",
                                   "ISP блок  0.5K",
                                   "ISP НетISP",
                                   "$end"};
const char* const kStc516Grid[] = {"0: (只有一种类型)",
                                   "n=Lock(加密),v=1,a=0,b=0",
                                   "n=ENCRYTP (随机数混合),v=1,a=0,b=1",
                                   "n=MOVCL(禁止MOVC指令),v=1,a=0,b=2",
                                   "n=HWEN_ISP(复位启动ISP),v=1,a=0,b=3",
                                   "n=EN6T (6个时钟),v=1,a=1,b=2",
                                   "$end"};

bool ServesStc516Row(const Stc516Row& row) { return row.last > 0; }

bool STC516X2_Choose(Mcs51State& s) {
  const Stc516Row* row = SelectRow(s, STC516X2_Table, kStc516Rows, ServesStc516Row);
  if (row == nullptr) return false;
  s.lastAddress = static_cast<uint32_t>(row->last);
  return ChooseMcs51Placement(s);
}

void STC516X2_Init(Mcs51State& s) {
  SetVppLevel(kVccMv);
  SetVccLevel(kVccMv);
  ShowPackage51();
  SetUpMcs51Placement(s);
}

ChipDescription STC516X2_Chip(const Mcs51State& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

// Supply on at the level of the selection, clock stopped, EA and PSEN low,
// ALE and RST high, the idle levels on port 2 and P1.2; false, with everything
// off, when the supply is weak.
bool STC516X2_PowerUp(Mcs51State& s) {
  LeavePinTestMode();
  SetGndPin(GndPin);
  SetVccPin(0);
  SetClockPin(0);
  SetPinOption(Pin51::kXtal1, 0);
  WritePort(0, 0xFF);
  SetPinLow(Pin51::kXtal1);
  SetPinLow(Pin51::kEa);
  SetPinLow(Pin51::kPsen);
  SetPinHigh(Pin51::kProg);
  SetPinHigh(Pin51::kRst);
  for (int bit : {7, 6, 5}) SetPinHigh(Pin51::P2(bit));
  for (int bit : {3, 2, 1}) SetPinLow(Pin51::P2(bit));
  SetPinHigh(Pin51::P2(0));
  SetPinHigh(Pin51::P1(2));
  SetVccPin(SocketVccPin);
  FlushCommands();
  s.addressLow = 0;
  return Mcs51SupplyHolds();
}

// The low byte through the data port into the chip's latch.
void LatchLow(Mcs51State& s, uint8_t low) {
  s.addressLow = low;
  PutCmd2(kCmd51DataPort, low);
  SetPinHigh(kLatch);
  SetPinLow(kLatch);
}

// The high byte on port 3, then the low byte latched.
void STC516X2_SetAddress(Mcs51State& s, uint32_t a) {
  for (const AddressLine& line : s.bus->address) SetPin(static_cast<int>((a >> line.bit) & 1), line.pin);
  LatchLow(s, static_cast<uint8_t>(a));
}

// One byte at the high byte on the pins and `low` into the next reply byte.
void ReadByteAt(Mcs51State& s, uint8_t low) {
  SetPortMode(kPortModeDrive51);
  LatchLow(s, low);
  SetPortMode(kPortModeRead51);
  SetPinLow(kReadStrobe);
  PutCmd1(kCmd51LatchData);
  SetPinHigh(kReadStrobe);
}

// The reply of the bytes read since the last one.
void EndReply() {
  PutCmd2(0x00, 0x00);
  ReadReply64(ReplyBuffer);
}

void FetchBlock(FrameState& base, uint32_t offset) {
  Mcs51State& s = static_cast<Mcs51State&>(base);
  SetPortMode(kPortModeDrive51);
  SetPinHigh(kReadStrobe);
  STC516X2_SetAddress(s, offset);
  for (uint32_t i = 0; i < kBlock; ++i) ReadByteAt(s, static_cast<uint8_t>(offset + i));
  EndReply();
}

void STC516X2_ProgramByte(uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinHigh(kProgramStrobe);
  PutCmd1(0x18);
  PutCmd1(0x18);
  PutCmd1(0x18);
  SetPinLow(kProgramStrobe);
}

bool STC516X2_Pass(Mcs51State& s, StcPass pass) {
  if (!STC516X2_PowerUp(s)) return false;
  SetMcs51ModePins(s, kReadPattern);
  if (!StcReadBlocks(s, pass, {.last = s.lastAddress, .fetch = FetchBlock})) return false;
  PowerDown();
  FlushCommands();
  return true;
}

void STC516X2_Read(Mcs51State& s) { STC516X2_Pass(s, StcPass::kRead); }
void STC516X2_BlankCheck(Mcs51State& s) { STC516X2_Pass(s, StcPass::kBlankCheck); }
void STC516X2_Verify(Mcs51State& s) { STC516X2_Pass(s, StcPass::kVerify); }

// Two bytes at addresses 0 and 1, each under its own pattern, in one reply.
bool ReadPair(Mcs51State& s, const char* first, const char* second, uint8_t (&pair)[2]) {
  if (!STC516X2_PowerUp(s)) return false;
  SetMcs51ModePins(s, first);
  SetPortMode(kPortModeDrive51);
  SetPinHigh(kReadStrobe);
  STC516X2_SetAddress(s, 0);
  ReadByteAt(s, 0);
  SetMcs51ModePins(s, second);
  ReadByteAt(s, 1);
  EndReply();
  PowerDown();
  FlushCommands();
  pair[0] = ReplyBuffer[0];
  pair[1] = ReplyBuffer[1];
  return true;
}

bool STC516X2_ReadIdBytes(Mcs51State& s) {
  uint8_t id[2];
  if (!ReadPair(s, kIdPattern0, kIdPattern1, id)) return false;
  const uint32_t at[] = {0, 1};
  KeepMcs51Id(id, at);
  char text[32];
  std::snprintf(text, sizeof text, "厂家ID: %02x,%02x", LastReadId[0], LastReadId[1]);
  LogLine(text);
  return true;
}

void STC516X2_ReadId(Mcs51State& s) { STC516X2_ReadIdBytes(s); }

void STC516X2_ReadConfig(Mcs51State& s) {
  uint8_t pair[2];
  if (!ReadPair(s, kOptionReadPattern, kOptionReadPattern, pair)) return;
  s.arg[0] = pair[0];
  s.arg[1] = pair[1];
  s.arg[128] = pair[0] >> 4;
}

// The whole chip; the chip says nothing of its erase, so the cells are read
// back blank.
void STC516X2_Erase(Mcs51State& s) {
  if (!STC516X2_PowerUp(s)) return;
  SetPortMode(kPortModeErase);
  SetMcs51ModePins(s, kErasePattern);
  FlushCommands();
  SetPinLow(kEraseStart);
  for (int k = 0; k < 30; ++k) PutCmd1(kCmd51LongWait);
  SetPinLow(kEraseEnd);
  PutCmd1(kCmd51Wait19);
  SetPinHigh(kEraseStart);
  PowerDown();
  FlushCommands();
  STC516X2_BlankCheck(s);
}

// The line's two identification bytes first (none given: any chip); then
// every byte in pages of 256, each address latched before its byte.
// The chip gives no status: the code is read back.
void STC516X2_Write(Mcs51State& s) {
  if (!CheckMcs51Id(s, STC516X2_ReadIdBytes, {.bytes = 2, .logPairs = false})) return;
  if (!STC516X2_PowerUp(s)) return;
  SetPortMode(kPortModeDrive51);
  SetMcs51ModePins(s, kWritePattern);
  for (uint64_t a = 0; a <= s.lastAddress; a += kPage) {
    const uint32_t page = static_cast<uint32_t>(a);
    ShowProgress(static_cast<int32_t>(page));
    STC516X2_SetAddress(s, page);
    for (uint32_t j = 0; j < kPage && page + j <= s.lastAddress; ++j) {
      LatchLow(s, static_cast<uint8_t>(j));
      STC516X2_ProgramByte(s.buffer[page + j]);
    }
    FlushCommands();
  }
  ShowProgress(-1);
  PowerDown();
  FlushCommands();
  STC516X2_Verify(s);
}

// Option byte 0: its low nibble from the grid, the boot-block choice in the
// high one; option byte 1 from the grid. Read back: the chip gives no status.
void STC516X2_WriteConfig(Mcs51State& s) {
  int32_t block;
  if (!ItemChosen(s, kIspBox, kIspChoices, block)) return;
  const uint8_t b0 = static_cast<uint8_t>((s.arg[0] & 0x0F) | (block << 4));
  const uint8_t b1 = static_cast<uint8_t>(s.arg[1]);
  // A bus no chip drives can read as the bytes asked: the chip answers first.
  if (!Mcs51ChipAnswers(s, STC516X2_ReadIdBytes, false)) return;
  if (!STC516X2_PowerUp(s)) return;
  SetPortMode(kPortModeDrive51);
  SetMcs51ModePins(s, kOptionWritePattern);
  STC516X2_SetAddress(s, 0);
  STC516X2_ProgramByte(b0);
  STC516X2_SetAddress(s, 1);
  STC516X2_ProgramByte(b1);
  PowerDown();
  FlushCommands();
  uint8_t pair[2];
  if (!ReadPair(s, kOptionReadPattern, kOptionReadPattern, pair)) return;
  if (pair[0] != b0) {
    LogLine(kStcOptionsNotTaken);
    FailAt(0, pair[0]);
  } else if (pair[1] != b1) {
    LogLine(kStcOptionsNotTaken);
    FailAt(1, pair[1]);
  }
}

constexpr FamilyOp<Mcs51State> kStc516Ops[] = {
    {kOpErase, STC516X2_Erase},   {kOpBlankCheck, STC516X2_BlankCheck},     {kOpWrite, STC516X2_Write},
    {kOpVerify, STC516X2_Verify}, {kOpWriteConfig, STC516X2_WriteConfig}, {kOpRead, STC516X2_Read},
    {kOpReadId, STC516X2_ReadId}, {kOpReadConfig, STC516X2_ReadConfig},
};
constexpr Family<Mcs51State> kStc516Family{
    .keys = kStc516Keys,
    .choose = STC516X2_Choose,
    .setUp = STC516X2_Init,
    .chip = STC516X2_Chip,
    .lists = {.fixedList = kStc516List, .configSets = kStc516Grid},
    .ops = kStc516Ops,
};

}  // namespace

const FamilyFacts STC516X2_Facts{1, static_cast<int32_t>(kStc516RowCount - 1), kStc516Keys};

int32_t STC516X2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(STC516X2_State, kStc516Family, op, buffer, arg, directives);
}
