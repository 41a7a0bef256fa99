// STK6000 over its two-wire interface (data on P3.0, clock on P3.1): on a
// board at the in-circuit cable, in the socket (DIP40) or on the 44, 48 and
// 20-pin adapters. The chip takes an entry sequence of frames, then works on
// 512-byte blocks chosen by 7C 01 b, each block in two halves of 256 bytes
// streamed after E0/E1 (first half) and E2/E3 (second half). A status poll is
// a frame of 7C whose acknowledge says the chip is ready.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>

#include "catalogue/device_keys.h"
#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/mcs51/mcs51_frame.h"
#include "modules/mcs51/two_wire_lines.h"
#include "shell/pictures.h"

namespace {

struct STK6000Row {
  char name[16];
  const char* configuration;
  int32_t vccPin;
  int32_t gndPin;
  int32_t clockPin;  // firmware 5+: where the programmer's clock goes (XTAL1)
  uint64_t contactMask;
};

constexpr uint64_t Pins(std::initializer_list<int> pins) {
  uint64_t mask = 0;
  for (int p : pins) mask |= uint64_t{1} << (p - 1);
  return mask;
}

constexpr STK6000Row Row(const char* name, const char* configuration, int32_t vcc, int32_t gnd, int32_t clock,
                         uint64_t mask) {
  STK6000Row row{{}, configuration, vcc, gnd, clock, mask};
  CopyName(row.name, name);
  return row;
}

constexpr STK6000Row kSTK6000Rows[] = {
    Row("Exit", nullptr, 0, 0, 0, 0),
    Row("1: ISP", "stk6000_isp.bit", 21, 0, 19, 0),
    Row("2: STK6000DIP40", "stk6000dip40.bit", 40, 20, 19, Pins({9, 10, 11, 20, 31, 40})),
    Row("3: STK6000_44pin", "stk6000_44pin.bit", 42, 20, 19, Pins({8, 9, 11, 19, 20, 33, 42})),
    // Pin 19 is this placement's ground: the clock goes to XTAL1 beside it.
    Row("4: STK6000_48pin", "stk6000_48pin.bit", 43, 19, 18, Pins({6, 7, 9, 18, 19, 33, 43})),
    Row("5: STK6000_20pin", "stk6000_20pin.bit", 23, 16, 19, Pins({11, 15, 16, 23, 29, 30})),
};
constexpr size_t kRowCount = std::size(kSTK6000Rows);
STK6000Row STK6000_Table[kRowCount];
constexpr int32_t kCableRow = 1;

struct STK6000State : FrameState {
  const STK6000Row* row = nullptr;
  uint32_t codeSize = 0;  // len=
};
STK6000State STK6000_State;

constexpr uint32_t kBlock = 512;
constexpr uint32_t kHalf = 256;
constexpr uint32_t kReplyBytes = 64;
constexpr uint32_t kSampleStep = 2048;  // the fast pass reads one block in four
constexpr int32_t kDataAreaStart = 0xFC00;
constexpr int32_t kVppMv = 12000;
constexpr int32_t kVccMv = 5000;
constexpr char kFirstFirmware = '2';
constexpr char kClockPinFirmware = '5';
constexpr int kErasePolls = 1000;
constexpr int kWritePolls = 10;

// Chip commands after the frame of 7C.
constexpr uint8_t kControl = 0x7C;
constexpr uint8_t kSelectBlock = 0x01;
constexpr uint8_t kEraseGroup = 0x00;
constexpr uint8_t kErase = 0x04;
constexpr uint8_t kLock = 0x08;
constexpr uint8_t kFirstHalf = 0xE0;   // +1: its read stream
constexpr uint8_t kSecondHalf = 0xE2;  // +1: its read stream
constexpr uint8_t kEntryFrames[] = {0x00, 0xAA, kControl};

// Pauses after each written byte, by the write-delay item.
constexpr int kWritePauses[] = {1, 2, 4, 8, 16, 32, 64};

constexpr const char* kFirmwareTooOld = "Ошибка: для этой ИМС версия прошивки должна быть >= 2.00!";
constexpr const char* kNoChip = "Не найдена ИМС!*没有连接芯片！";
constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr const char* kWriteNotDone = "ИМС не готова после записи!*写入后芯片未就绪!";
constexpr const char* kLongerDelay = "Установите задержку прошивки!";
constexpr const char* kReadError = "Ошибка чтения!*读错误!";
constexpr const char* kSampled = "Сверка выборочная: 512 байт из каждых 2048!*抽样校验: 每2048字节校验512字节!";

// A size in whole blocks: a part block would be written past the chip.
constexpr DeviceKey kSTK6000Keys[] = {
    {"len=", KeyKind::kSize, 0, static_cast<int32_t>(kBlock), 0x10000, true},
};

const char* const kSTK6000ListIsp[] = {"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "26 Защита  ",
                                       "$DisTool:", "25,28,29,30,31,32,", "$Radio2:00,Реж.чтен", "Норм.",
                                       "Быстрый", "$Radio1:03,Задержка записи", "100 µс", "200 µс", "400 µс",
                                       "800 µс", "1600 µс", "3200 µс", "6400 µс", "$end"};
const char* const kSTK6000ListSocket[] = {"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "26 Защита  ",
                                          "$DisTool:", "25,28,29,30,31,32,", "$Radio2:00,Реж.чтен", "Норм.",
                                          "Быстрый", "$Radio1:00,Задержка записи", "100 µс", "200 µс", "400 µс",
                                          "800 µс", "$end"};

const char* const kCableLegend[] = {"1----to P3.0",      "9----to P3.1",  "5----to XTAL1(or on board)",
                                    "4----to Vcc(or on board)", "2----to GND", "Not: EA, RST to GND",
                                    "end"};

// --- Selection ---------------------------------------------------------------

bool Serves(const STK6000Row& row) { return row.configuration != nullptr; }

bool STK6000_Choose(STK6000State& s) {
  if (FirmwareMajor() < kFirstFirmware) return Refuse(s, kFirmwareTooOld);
  const STK6000Row* row = SelectRow(s, STK6000_Table, kSTK6000Rows, Serves);
  if (row == nullptr) return false;
  const int32_t len = s.Key("len=");
  if (len % static_cast<int32_t>(kBlock) != 0) return Refuse(s, KeyRefusal("len=", len, "не кратно 512", "非512的倍数"));
  s.row = row;
  s.codeSize = static_cast<uint32_t>(len);
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

bool InCircuit(const STK6000State& s) { return s.row == &STK6000_Table[kCableRow]; }

void STK6000_Init(STK6000State& s) {
  LoadFpgaBitstream(s.row->configuration);
  if (InCircuit(s)) {
    ShowIspPicture(kCableLegend);
  } else {
    ShowPackage51();
  }
  GndPin = s.row->gndPin;
  SocketVccPin = s.row->vccPin;
  SocketVppPin = 0;
  PinMask = s.row->contactMask;
  SetVppLevel(kVppMv);
  SetVppPin(0);
  SetGndPin(s.row->gndPin);
  SetVccLevel(kVccMv);
}

ChipDescription STK6000_Chip(const STK6000State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.codeSize - 1);
  chip.dataStart = kDataAreaStart;  // no data area: its size is 0
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contactMask;
  return chip;
}

// The row decides the delay items; a refused selection has none, so the list
// goes by the variant alone.
const char* const* STK6000_PickList(const STK6000State&) {
  return ChipIndex <= kCableRow ? kSTK6000ListIsp : kSTK6000ListSocket;
}

// --- Frames ----------------------------------------------------------------------

void Frames(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) TwWrite(b);
}

// The 256th byte of a stream: no acknowledge (data high through the ninth
// clock), then a new start, then the byte into the reply.
void LastReadFrame() {
  TwShift(0xFF);
  PutCmd1(kTwDataHigh);
  PutCmd1(kTwClockHigh);
  TwStart();
  TwCapture();
}

// Whether the chip acknowledges the frame of 7C (ready, or present).
bool StatusPoll() {
  TwStart();
  TwWrite(kControl);
  TwCaptureStatus();
  TwStop();
  uint8_t reply[kReplyBytes];
  ReadReply64(reply);
  return (reply[0] & 1) == 0;
}

// Up to `polls` polls, each after `waits` long waits; true once ready.
bool WaitReady(int polls, int waits, uint32_t progressScale) {
  for (int i = 0; i < polls; ++i) {
    FlushCommands();
    if (progressScale != 0) ShowProgress(static_cast<int32_t>(static_cast<uint32_t>(i) * progressScale));
    TwWaits(kTwLongWait, waits);
    if (StatusPoll()) return true;
  }
  return false;
}

// Supply on, the lines high, the entry frames; then the chip must answer the
// frames 7C 02 E0. False (power off, ErrorFlag 1) on a weak supply or when it
// does not.
bool Enter(const STK6000State& s) {
  LeavePinTestMode();
  PutCmd1(kTwLongWait);
  FlushCommands();
  PutCmd1(kTwDataHigh);
  PutCmd1(kTwClockHigh);
  SetVccPin(s.row->vccPin);
  WritePort(0, 1);
  WritePort(0, 2);
  FlushCommands();
  if (!Mcs51SupplyHolds()) return false;
  if (FirmwareMajor() >= kClockPinFirmware) SetClockPin(s.row->clockPin);
  SetVppPin(0);
  PutCmd1(kTwLongWait);
  FlushCommands();

  TwStart();
  for (uint8_t b : kEntryFrames) {
    TwWaits(kTwShortWait, 2);
    TwWrite(b);
  }
  PutCmd1(kTwDataHigh);
  TwWaits(kTwShortWait, 2);
  TwStop();
  TwWaits(kTwShortWait, 3);

  TwStart();
  Frames({kControl, 0x02, kFirstHalf});
  TwWaits(kTwShortWait, 10);
  TwCaptureStatus();
  TwStop();
  uint8_t reply[kReplyBytes];
  ReadReply64(reply);
  if ((reply[0] & 1) != 0) {
    PowerDown();
    FailWith(kNoChip);
    return false;
  }
  TwWaits(kTwShortWait, 10);
  FlushCommands();
  return true;
}

void SelectBlock(uint32_t block) {
  TwStart();
  Frames({kControl, kSelectBlock, static_cast<uint8_t>(block)});
  TwStop();
}

// 256 bytes of the stream opened after `half` + 1, fetched 64 to a reply.
void ReadHalf(uint8_t* out) {
  for (uint32_t group = 0; group < kHalf / kReplyBytes; ++group) {
    for (uint32_t i = 0; i < kReplyBytes; ++i) {
      if (group * kReplyBytes + i == kHalf - 1) {
        LastReadFrame();
      } else {
        TwReadAcked();
      }
    }
    ReadReply64(out + group * kReplyBytes);
  }
}

// The 512 bytes of the block at `a` into `out`.
void ReadBlock(uint32_t a, uint8_t* out) {
  ShowProgress(static_cast<int32_t>(a));
  SelectBlock(a / kBlock);
  TwStart();
  Frames({kFirstHalf, 0x00});
  TwStop();
  TwStart();
  TwWrite(kFirstHalf + 1);
  PutCmd1(kTwShortWait);
  ReadHalf(out);
  ShowProgress(static_cast<int32_t>(a + kHalf));
  PutCmd1(kTwPause);
  TwStart();
  Frames({kSecondHalf, 0x00});
  TwStop();
  TwStart();
  TwWrite(kSecondHalf + 1);
  PutCmd1(kTwPause);
  ReadHalf(out + kHalf);
}

enum class Pass { kBlankCheck, kVerify };

// Every block (or, in the fast mode the operator chose, the first of every
// 2 KB) compared with 0xFF or the buffer; the first difference fails at its
// address with the chip's byte.
bool Compare(STK6000State& s, Pass pass) {
  if (!Enter(s)) return false;
  const bool sampled = s.arg[129] != 0;
  const uint32_t step = sampled ? kSampleStep : kBlock;
  uint8_t block[kBlock];
  for (uint32_t a = 0; a < s.codeSize; a += step) {
    ReadBlock(a, block);
    for (uint32_t i = 0; i < kBlock; ++i) {
      const uint8_t wanted = pass == Pass::kBlankCheck ? 0xFF : s.buffer[a + i];
      if (block[i] == wanted) continue;
      ShowProgress(static_cast<int32_t>(a + i));
      FailAt(a + i, block[i]);
      // Bytes that did not take their value want a longer write delay.
      if (pass == Pass::kVerify) LogLine(kLongerDelay);
      return false;
    }
  }
  ShowProgress(-1);
  PowerDown();
  if (sampled) LogLine(kSampled);
  return true;
}

bool Erased(const uint8_t* bytes) {
  return std::all_of(bytes, bytes + kBlock, [](uint8_t b) { return b == 0xFF; });
}

// The write-delay item; a stored item past the table takes its last entry.
int WritePauses(const STK6000State& s) {
  const auto item = static_cast<size_t>(s.arg[128] & 7);
  return kWritePauses[std::min(item, std::size(kWritePauses) - 1)];
}

void WriteHalf(uint8_t half, const uint8_t* bytes, int pauses) {
  TwStart();
  Frames({half, 0x00});
  for (uint32_t i = 0; i < kHalf; ++i) {
    TwWrite(bytes[i]);
    TwWaits(kTwPause, pauses);
  }
  TwStop();
}

// --- Operations ----------------------------------------------------------------

// The lock makes the code read 0xFF and cannot be read itself: a pass that
// shows only that says the chip may be protected.
void STK6000_BlankCheck(STK6000State& s) {
  Mcs51SayMaybeLocked(Mcs51Pass::kBlankCheck,
                      PassShowsHidden(s.buffer, s.codeSize, Mcs51Pass::kBlankCheck, Compare(s, Pass::kBlankCheck)));
}

void STK6000_Verify(STK6000State& s) {
  Mcs51SayMaybeLocked(Mcs51Pass::kVerify,
                      PassShowsHidden(s.buffer, s.codeSize, Mcs51Pass::kVerify, Compare(s, Pass::kVerify)));
}

void STK6000_Read(STK6000State& s) {
  if (!Enter(s)) return;
  for (uint32_t a = 0; a < s.codeSize; a += kBlock) ReadBlock(a, s.buffer + a);
  ShowProgress(-1);
  PowerDown();
  Mcs51SayMaybeLocked(Mcs51Pass::kRead, PassShowsHidden(s.buffer, s.codeSize, Mcs51Pass::kRead, true));
}

// Blocks that are all 0xFF in the buffer stay erased. The chip must be ready
// after the last block; then the code is read back.
void STK6000_Write(STK6000State& s) {
  if (!Enter(s)) return;
  const int pauses = WritePauses(s);
  for (uint32_t a = 0; a < s.codeSize; a += kBlock) {
    ShowProgress(static_cast<int32_t>(a));
    if (Erased(s.buffer + a)) continue;
    SelectBlock(a / kBlock);
    WriteHalf(kFirstHalf, s.buffer + a, pauses);
    ShowProgress(static_cast<int32_t>(a + kHalf));
    WriteHalf(kSecondHalf, s.buffer + a + kHalf, pauses);
    PutCmd1(kTwShortWait);
    FlushCommands();
  }
  ShowProgress(-1);
  const bool ready = WaitReady(kWritePolls, 1, 0);
  PowerDown();
  if (!ready) return FailWith(kWriteNotDone);
  STK6000_Verify(s);
}

// The chip says it is done by acknowledging the status poll; one that never
// does fails the erase.
void STK6000_Erase(STK6000State& s) {
  if (!Enter(s)) return;
  TwStart();
  Frames({kControl, kEraseGroup, kErase});
  TwStop();
  const int waits = s.arg[128] > 0 ? 2 : 1;
  const bool ready = WaitReady(kErasePolls, waits, (s.codeSize - 1) / kErasePolls);
  ShowProgress(-1);
  PowerDown();
  if (!ready) FailWith(kEraseFailed);
}

// A lock the chip does not acknowledge fails without a word, as the shell
// then reports the failure; the chip has no lock read.
void STK6000_Lock(STK6000State& s) {
  if (!Enter(s)) return;
  TwStart();
  Frames({kControl, kEraseGroup, kLock});
  TwStop();
  PutCmd1(kTwLongWait);
  const bool acknowledged = StatusPoll();
  PutCmd1(kTwLongWait);
  FlushCommands();
  PowerDown();
  if (!acknowledged) {
    ErrorFlag = 1;
    return;
  }
  NoteResult(kLockNotChecked);
}

// The chip has no identification to read.
void STK6000_ReadId(STK6000State&) {
  FailWith(kReadError);
  LogLine("MPU run cycle: 0");
}

constexpr FamilyOp<STK6000State> kSTK6000Ops[] = {
    {kOpErase, STK6000_Erase},   {kOpBlankCheck, STK6000_BlankCheck}, {kOpWrite, STK6000_Write},
    {kOpVerify, STK6000_Verify}, {kOpProtect, STK6000_Lock},          {kOpRead, STK6000_Read},
    {kOpReadId, STK6000_ReadId},
};
constexpr Family<STK6000State> kSTK6000Family{
    .keys = kSTK6000Keys,
    .choose = STK6000_Choose,
    .setUp = STK6000_Init,
    .chip = STK6000_Chip,
    .lists = {.fixedList = kSTK6000ListSocket},
    .pickList = STK6000_PickList,
    .ops = kSTK6000Ops,
};

}  // namespace

const FamilyFacts STK6000_Facts{1, static_cast<int32_t>(kRowCount - 1), kSTK6000Keys};

int32_t STK6000_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(STK6000_State, kSTK6000Family, op, buffer, arg, directives);
}
