// Sonix SN8P1602, SN8P1702, SN8P1702A, SN8P160x and SN8P1604 one-time-
// programmable microcontrollers in the socket, on a parallel interface: data
// bytes on programmer port 0, the chip's control signals on port 2 lines (n
// with bit 7 drives line n high, n alone low): 1 read (high) or write, 3 the
// half of the word (hls= parts), 5 the mode, 7 the address step, 8 the read
// strobe, 9 the program pulse. The buffer holds 16-bit words low byte first;
// bit 3 of the last word's high byte is the lock bit (1 = open), set or cleared
// by option box 1 at every write, and verified as the box says: it is the
// box's, not the file's. Family key SN8P1602.
#include <algorithm>
#include <iterator>

#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "shell/pictures.h"

namespace {

struct Sn8p1Row {
  char name[16];
  const char* bitstream;
  int8_t vppPin;
  int8_t vccPin;
  int8_t gndPin;
  uint64_t contactMask;
};

constexpr Sn8p1Row kRows[] = {
    {"Exit", nullptr, 0, 0, 0, 0},
    {"1: SN8P1602 ", "sn8p1602.bit", 15, 25, 16, SocketPins(12, 29)},
    {"2: SN8P1702", "sn8p1702.bit", 29, 21, 16, SocketPins(12, 25)},
    {"3: SN8P1702A", "sn8p1702a.bit", 13, 21, 16, SocketPins(12, 25)},
    {"4: SN8P160X", "sn8p1602pin20.bit", 14, 25, 16, SocketPins(11, 26)},
    {"5: SN8P1604", "sn8p1604.bit", 9, 8, 10, SocketPins(7, 34)},
};
Sn8p1Row SN8P1602_Table[std::size(kRows)];

// Words are counted by 16-bit addresses.
constexpr int32_t kMostWords = 0x10000;

constexpr DeviceKey kKeys[] = {
    {"len=", KeyKind::kSize, 0, 1, kMostWords, true},  // code words
    {"hls=", KeyKind::kVariant, 0, 0, 1, false},       // 1: both halves of a word at one address (line 3)
};

struct Sn8p1State : FrameState {
  Sn8p1Row* row = nullptr;
  bool halves = false;  // hls=1
  int32_t last = 0;     // last code byte: 2 x len= - 1
};

constexpr uint8_t kDataPort = 0;
constexpr uint8_t kLinePort = 2;
constexpr uint8_t kLineHigh = 0x80;
constexpr uint8_t kReadLine = 1;  // high: read, low: write
constexpr uint8_t kHalfLine = 3;
constexpr uint8_t kModeLine = 5;
constexpr uint8_t kStepLine = 7;
constexpr uint8_t kStrobeLine = 8;
constexpr uint8_t kPulseLine = 9;

constexpr uint8_t kCapture = 0x01;  // the data pins into the next reply byte
constexpr uint8_t kPulseWait = 0x19;
constexpr uint8_t kShortWait = 0x1A;
constexpr int kPulseWaits = 4;

constexpr int32_t kVccMv = 5000;
constexpr int32_t kProgramVccMv = 4400;
constexpr int32_t kVppMv = 12500;
constexpr uint8_t kLockBit = 0x08;
constexpr int32_t kLockItems = 2;  // open, locked
constexpr uint32_t kBlockBytes = 64;
constexpr uint32_t kFlushEvery = 16;
constexpr const char* kLockFailed = "Ошибка защиты!*加密失败!";
// The result note of a write or verify whose buffer held the other lock bit.
constexpr const char* kLockFromBox = "Бит защиты взят из опций, не из буфера*加密位取自选项, 而非缓冲区";

struct PinMarker {
  const char* text;
  int pins;
};
constexpr PinMarker kPinMarkers[] = {{"18Pin", 18}, {"20Pin", 20}, {"28Pin", 28}, {"40Pin", 40}};
constexpr const char* kPins48Marker = "48Pin";

const char* const kList[] = {"$Fonc:",          "22 Пров.",       "23 Зпс. ",  "$DisTool:", "21,25,26,28,29,30,31,",
                             "$Radio1:00,Опции", "Разблокировать", "Заблок-ть", "$end"};
const char* const kGroups[] = {"0: (只有一种类型)", "$end"};

void High(uint8_t n) { WritePort(kLinePort, uint8_t(n | kLineHigh)); }
void Low(uint8_t n) { WritePort(kLinePort, n); }

void Pulse() {
  Low(kPulseLine);
  for (int k = 0; k < kPulseWaits; ++k) PutCmd1(kPulseWait);
  High(kPulseLine);
  Low(kStepLine);
  High(kStepLine);
}

// Lines idle, VCC on and checked before 12 V, then the mode line low. A weak
// supply ends with VPP, then VCC, off: false.
bool Enter(const Sn8p1State& s) {
  SetVccLevel(kProgramVccMv);
  High(kReadLine);
  Low(kReadLine);
  for (uint8_t n : {kPulseLine, kStrobeLine, kStepLine, kModeLine, kHalfLine}) High(n);
  SetVccPin(s.row->vccPin);
  for (int k = 0; k < 4; ++k) PutCmd1(kShortWait);
  if (!CheckPower()) {
    PowerDown();
    return false;
  }
  SetVppPin(s.row->vppPin);
  PutCmd1(kShortWait);
  PutCmd1(kShortWait);
  Low(kModeLine);
  FlushCommands();
  return true;
}

// One word's two bytes, low byte first, into the next two reply bytes.
void QueueWordRead(const Sn8p1State& s) {
  if (s.halves) {
    Low(kHalfLine);
    Low(kStrobeLine);
    PutCmd1(kCapture);
    High(kStrobeLine);
    High(kHalfLine);
    Low(kStrobeLine);
    PutCmd1(kCapture);
    High(kStrobeLine);
    Low(kStepLine);
    High(kStepLine);
    return;
  }
  for (int half = 0; half < 2; ++half) {
    Low(kStrobeLine);
    PutCmd1(kCapture);
    High(kStrobeLine);
    Low(kStepLine);
    High(kStepLine);
  }
}

void WriteWord(const Sn8p1State& s, uint8_t low, uint8_t high) {
  if (s.halves) {
    WritePort(kDataPort, low);
    Low(kHalfLine);
    WritePort(kDataPort, high);
    High(kHalfLine);
    Pulse();
    return;
  }
  WritePort(kDataPort, low);
  Pulse();
  WritePort(kDataPort, high);
  Pulse();
}

// --- Selection ---------------------------------------------------------------

bool RowServes(const Sn8p1Row& row) { return row.bitstream != nullptr; }

bool Choose(Sn8p1State& s) {
  s.row = SelectRow(s, SN8P1602_Table, kRows, RowServes);
  if (s.row == nullptr) return false;
  s.halves = s.Key("hls=") != 0;
  s.last = 2 * s.Key("len=") - 1;
  return true;
}

void Init(Sn8p1State& s) {
  LoadFpgaBitstream(s.row->bitstream);
  SetGndPin(s.row->gndPin);
  SetVccLevel(kVccMv);
  SetVppLevel(kVppMv);
  for (const PinMarker& m : kPinMarkers)
    if (DeviceHasOption(m.text) != 0) ShowChipPins(m.pins);
  if (DeviceHasOption(kPins48Marker) != 0) ShowChipInSocket(45, 48, 1, 0);
}

ChipDescription Chip(const Sn8p1State& s) {
  return {.lastCodeAddress = s.last,
          .bufferKind = ChipDescription::kByteBuffer,
          .gndPin = s.row->gndPin,
          .contactMask = s.row->contactMask};
}

// --- Operations --------------------------------------------------------------

// kLocked: every byte must read 0x00, as a locked part reads.
enum class Pass { kBlank, kVerify, kRead, kLocked };

// Blank check, verify and read from word 0 on, up to byte `last` (the chip's
// last by default); only the words inside the chip are asked for. A verify
// expects `lockByte`, when given, at the chip's last byte. A difference fails
// at its buffer offset with the chip's byte. A locked part reads 0x00
// everywhere and the lock cannot be read: a read or verify that met nothing
// else fails saying the part may be locked, and so does a failure with nothing
// but 0x00 read before it.
void ReadPass(Sn8p1State& s, Pass pass, int32_t last = -1, int lockByte = -1) {
  if (last < 0) last = s.last;
  if (!Enter(s)) return;
  High(kReadLine);
  uint8_t block[kBlockBytes];
  bool zeros = true;
  for (uint32_t offset = 0; offset <= uint32_t(last); offset += kBlockBytes) {
    ShowProgress(int32_t(offset));
    const uint32_t bytes = std::min<uint32_t>(kBlockBytes, uint32_t(last) + 1 - offset);
    for (uint32_t i = 0; i < bytes; i += 2) QueueWordRead(s);
    ReadReply64(block);
    zeros = zeros && std::all_of(block, block + bytes, [](uint8_t b) { return b == 0x00; });
    for (uint32_t i = 0; i < bytes; ++i) {
      const uint32_t at = offset + i;
      uint8_t expected = pass == Pass::kBlank ? 0xFF : pass == Pass::kLocked ? 0x00 : s.buffer[at];
      if (pass == Pass::kVerify && at == uint32_t(s.last) && lockByte >= 0) expected = uint8_t(lockByte);
      if (pass != Pass::kRead && block[i] != expected) {
        ShowProgress(int32_t(at));
        if (pass == Pass::kLocked) LogLine(kLockFailed);
        FailAt(at, block[i]);
        if (zeros && pass != Pass::kLocked) LogLine(kMaybeLocked);
        return;
      }
    }
    if (pass == Pass::kRead) std::copy(block, block + bytes, s.buffer + offset);
  }
  ShowProgress(-1);
  PowerDown();
  if (zeros && (pass == Pass::kRead || pass == Pass::kVerify)) FailWith(kMaybeLocked);
}

void BlankCheck(Sn8p1State& s) { ReadPass(s, Pass::kBlank); }
void Read(Sn8p1State& s) { ReadPass(s, Pass::kRead); }

// The last byte with the lock bit as box item `item` has every write put it.
uint8_t WithLock(uint8_t last, int32_t item) {
  return item == 0 ? uint8_t(last | kLockBit) : uint8_t(last & ~kLockBit);
}

// The lock bit as option box 1 says, which is what every write puts there: a
// buffer loaded again after the write holds the file's bit, which was never
// the one written. The result line says so when they differ.
void Verify(Sn8p1State& s) {
  int32_t item = 0;
  if (!ItemChosen(s, 1, kLockItems, item)) return;
  const uint8_t lockByte = WithLock(s.buffer[s.last], item);
  ReadPass(s, Pass::kVerify, -1, lockByte);
  if (ErrorFlag == 0 && lockByte != s.buffer[s.last]) NoteResult(kLockFromBox);
}

// Words [first, last word] from an entry of their own: the pointer stepped
// past the words before, each word then programmed.
bool WriteWords(const Sn8p1State& s, uint32_t first, uint32_t end) {
  if (!Enter(s)) return false;
  Low(kReadLine);
  for (uint32_t i = 0; i < first; i += 2) {
    for (int step = 0; step < (s.halves ? 1 : 2); ++step) {
      Low(kStepLine);
      High(kStepLine);
    }
    if (i % kFlushEvery == 0) FlushCommands();
  }
  for (uint32_t i = first; i < end; i += 2) {
    if (i % kFlushEvery == 0) {
      ShowProgress(int32_t(i));
      FlushCommands();
    }
    WriteWord(s, s.buffer[i], s.buffer[i + 1]);
  }
  FlushCommands();
  ShowProgress(-1);
  PowerDown();
  return true;
}

// The lock bit as option box 1 says, into the buffer too; the result line
// says when that was not the buffer's. A lock bit cleared locks the part from
// its next entry on, after which it reads 0x00 everywhere: so every word but
// the last is written and read back first, then the last word, which holds
// the lock bit. Open, the whole part is read back; locked, it must then read
// as a locked part does.
void Write(Sn8p1State& s) {
  int32_t item = 0;
  if (!ItemChosen(s, 1, kLockItems, item)) return;
  const bool boxChanged = WithLock(s.buffer[s.last], item) != s.buffer[s.last];
  s.buffer[s.last] = WithLock(s.buffer[s.last], item);
  const uint32_t lastWord = uint32_t(s.last) - 1;
  if (!WriteWords(s, 0, lastWord)) return;
  if (lastWord > 0) {
    ReadPass(s, Pass::kVerify, int32_t(lastWord) - 1);
    if (ErrorFlag != 0) return;
  }
  if (!WriteWords(s, lastWord, uint32_t(s.last) + 1)) return;
  ReadPass(s, item == 0 ? Pass::kVerify : Pass::kLocked);
  if (ErrorFlag == 0 && boxChanged) NoteResult(kLockFromBox);
}

constexpr FamilyOp<Sn8p1State> kOps[] = {
    {kOpBlankCheck, BlankCheck},
    {kOpWrite, Write},
    {kOpVerify, Verify},
    {kOpRead, Read},
};

constexpr Family<Sn8p1State> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = Chip,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .ops = kOps,
};

Sn8p1State SN8P1602_State;

}  // namespace

const FamilyFacts SN8P1602_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t SN8P1602_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SN8P1602_State, kFamily, op, buffer, arg, directives);
}
