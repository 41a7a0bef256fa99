// Sonix SN8P25xx, SN8P26xx and SN8P27xx flash microcontrollers by their serial
// programming mode: VCC, 12 V on the reset pin, an unlock key of eight bit
// pairs on two data lines, then word by word on control lines 1 (data), 2
// (clock) and 5 (the key's second line and the program strobe); lines 3 and 4
// choose the mode. The chip sits on the in-circuit cable (row 0, isp=1..4, one
// wiring picture each) or in the socket, one configuration per package. The
// buffer holds 16-bit words low byte first; bit 1 of the last word is the
// protection bit (1 = open). Family key SN8P2602.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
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

constexpr uint64_t Pins(std::initializer_list<int> pins) {
  uint64_t mask = 0;
  for (int p : pins) mask |= uint64_t{1} << (p - 1);
  return mask;
}

struct Sn8p2Row {
  char name[30];
  const char* bitstream;
  int8_t vppPin;
  int8_t vccPin;
  int8_t gndPin;
  uint64_t contactMask;
};

constexpr Sn8p2Row kRows[] = {
    {"Isp", "sn8p2000isp.bit", 22, 21, 0, 0},
    {"SN2501 DIP14", "sn8p25pin14_16.bit", 20, 17, 24, Pins({17, 20, 21, 22, 23, 24})},
    {"SN2501AX DIP16", "sn8p25pin14_16.bit", 20, 17, 24, Pins({17, 20, 21, 22, 23, 24})},
    {"SN8P2602P/S Pin18", "sn8p2602_12_ps.bit", 15, 25, 16, Pins({12, 15, 17, 18, 25, 28})},
    {"SN8P2602X Pin20", "sn8p2612xpin20.bit", 14, 25, 16, Pins({14, 16, 17, 18, 25, 29})},
    {"SN8P2612P/S Pin18", "sn8p2602_12_ps.bit", 15, 25, 16, Pins({12, 15, 17, 18, 25, 28})},
    {"SN8P2612X Pin20", "sn8p2612xpin20.bit", 14, 25, 16, Pins({14, 16, 17, 18, 25, 29})},
    {"SN2613P/S/X 20pin", "sn8p2613psxPin20.bit", 15, 25, 16, Pins({15, 16, 17, 18, 25, 28})},
    {"SN2604K/S DIP28", "sn8p2604pin28.bit", 34, 8, 10, Pins({7, 8, 10, 12, 13, 16, 34})},
    {"SN26042P/S/X DIP20", "sn8p2604pin28.bit", 25, 27, 28, Pins({11, 13, 26, 27, 28, 30})},
    {"SN2606 40pin", "sn8p2606pin40.bit", 1, 11, 12, Pins({1, 2, 11, 12, 20, 21, 40})},
    {"SN2608 48pin", "sn8p2608pin48.bit", 46, 9, 10, Pins({9, 10, 20, 21, 45, 46, 47})},
    {},
    {},
    {},
    {},
    // As the maker's configuration is named: without ".bit".
    {"SN8P2722P/S/X *20pin", "sn8p2722psxPin20", 14, 30, 11, Pins({11, 14, 24, 25, 28, 30})},
    {"SN8P2711P/S *14pin", "sn8p2711psPin14.bit", 17, 14, 27, Pins({14, 17, 22, 23, 26, 27})},
    {"SN8P2711X *16pin", "sn8p2711xPin16.bit", 16, 13, 28, Pins({13, 16, 23, 24, 27, 28})},
    {"SN8P2704AK/S *28pin", "sn8p2704aksPin28.bit", 34, 27, 13, Pins({12, 13, 25, 26, 27, 34})},
    {"SN8P27142P/S *18pin", "sn8p27142psPin18.bit", 24, 23, 17, Pins({13, 17, 23, 24, 27, 28})},
    {"SN8P27143P/S/X *20pin", "sn8p27143psxPin20.bit", 24, 23, 15, Pins({11, 15, 23, 24, 27, 28})},
    {"SN8P2714K/S *28pin", "sn8p2714kPin28.bit", 32, 31, 21, Pins({9, 10, 14, 21, 31, 32})},
    {"SN8P2715P/S *32pin", "sn8p2715psPin32.bit", 35, 34, 24, Pins({9, 10, 14, 24, 34, 35})},
    {"SN8P2705APS *32pin", "sn8p2705apsPin32.bit", 12, 30, 20, Pins({12, 16, 20, 30, 35, 36})},
    {"SN8P2706AP *40pin", "sn8p2706apPin40.bit", 40, 22, 12, Pins({7, 12, 22, 30, 31, 40})},
    {"SN8P2708 *48pin", "sn8p2708pin48.bit", 8, 4, 21, Pins({4, 8, 15, 16, 21, 42, 43})},
};
static_assert(std::size(kRows) == 27);
static_assert(kRows[8].contactMask == (uint64_t{0x2} << 32 | 0x9AC0));
static_assert(kRows[11].contactMask == (uint64_t{0x7000} << 32 | 0x180300));
static_assert(kRows[26].contactMask == (uint64_t{0x600} << 32 | 0x10C088));
Sn8p2Row SN8P2602_Table[std::size(kRows)];

constexpr int32_t kCableRow = 0;
// Words are addressed with 16 bits.
constexpr int32_t kMostWords = 0x10000;

constexpr DeviceKey kKeys[] = {
    {"len=", KeyKind::kSize, 0, 1, kMostWords, true},  // code words
    {"isp=", KeyKind::kVariant, 0, 0, 4, false},       // 0 the socket, 1..4 the cable's wiring
};

struct Sn8p2State : FrameState {
  Sn8p2Row* row = nullptr;
  int32_t isp = 0;
  int32_t last = 0;  // last code byte: 2 x len= - 1
};

// FPGA control lines of the serial configurations.
constexpr uint8_t kDataLine = 1;
constexpr uint8_t kClockLine = 2;
constexpr uint8_t kModeLineA = 3;
constexpr uint8_t kModeLineB = 4;
constexpr uint8_t kKeyLine = 5;  // the key's second data line, then the program strobe

constexpr uint8_t kSendByte = 0x38;  // configuration files: shift one byte out on lines 1 and 2
constexpr uint8_t kCapture = 0x01;   // the byte clocked in during the last eight clocks
constexpr uint8_t kPairWait = 0x19;
constexpr uint8_t kShortWait = 0x1A;
constexpr uint8_t kLongWait = 0x1B;
constexpr uint8_t kFrameOut = 0x4A;
constexpr uint8_t kFrameIn = 0x4B;

constexpr uint8_t kReadMode = 0x97;
constexpr uint8_t kProgramMode = 0x96;
constexpr uint8_t kModeSecond = 0x94;
struct KeyPair {
  uint8_t a, b;
};
constexpr KeyPair kUnlockKey[] = {{0x69, 0x6A}, {0x96, 0x95}, {0x96, 0x95}, {0x69, 0x6A},
                                  {0x96, 0x95}, {0x69, 0x6A}, {0x69, 0x6A}};

constexpr int32_t kVccMv = 5000;
constexpr int32_t kVppMv = 12000;
constexpr int kCableSettleWaits = 500;
constexpr int kProgramPulseWaits = 4;
constexpr uint8_t kProtectBit = 0x02;
constexpr uint16_t kProtectWord = 0xFFFD;
constexpr uint8_t kNoChip = 0xFF;
constexpr uint32_t kBlockBytes = 64;  // 32 words: one reply of captures
constexpr uint32_t kFlushEvery = 16;  // buffer bytes: eight words a bulk write

constexpr const char* kNotFound = "Устр-во не найдено!*未发现器件！";
constexpr const char* kNotProtected = "Ошибка защиты!*加密失败!";

const char* const kCableLegends[4][7] = {
    {"1----P5.0(CLK)", "3----P1.0(SDO)", "9----P5.1(SDI)", "7----VDD(5V)", "8----RST(12V)", "2----VSS(GND)", "end"},
    {"1----P5.0(CLK)", "3----P2.0(SDO)", "9----P5.1(SDI)", "7----VDD(5V)", "8----RST(12V)", "2----VSS(GND)", "end"},
    {"1----P4.0(CLK)", "3----P4.4(SDO)", "9----P4.1(SDI)", "7----VDD(5V)", "8----RST(12V)", "2----VSS(GND)", "end"},
    {"1----P0.0(CLK)", "3----P1.0(SDO)", "9----P5.4(SDI)", "7----VDD(5V)", "8----RST(12V)", "2----VSS(GND)", "end"},
};

struct PinMarker {
  const char* text;
  int pins;
};
constexpr PinMarker kPinMarkers[] = {{"14Pin", 14}, {"16Pin", 16}, {"18Pin", 18}, {"20Pin", 20},
                                     {"28Pin", 28}, {"32Pin", 32}, {"40Pin", 40}, {"48Pin", 48}};

const char* const kList[] = {"$Fonc:", "22 Пров.", "23 Зпс. ", "24 Сверка", "26 Защ.", "$DisTool:", "21,25,29,30,31,",
                             "$end"};
const char* const kGroups[] = {"0: (只有一种类型)", "$end"};

bool InCircuit(const Sn8p2State& s) { return s.isp != 0; }

// --- Wire primitives ---------------------------------------------------------

// A data line carries 1 when cleared.
void PutBit(uint8_t line, bool one) {
  if (one) {
    ClearControlLine(line);
  } else {
    SetControlLine(line);
  }
}

void Clock() {
  ClearControlLine(kClockLine);
  SetControlLine(kClockLine);
}

void SendByte(uint8_t b) {
  if (FirmwareMajor() < '5') {
    PutCmd2(kSendByte, b);
    return;
  }
  for (int bit = 7; bit >= 0; --bit) {
    PutBit(kDataLine, (b >> bit & 1) != 0);
    Clock();
  }
}

// Most significant bit first, every bit twice: one byte per nibble.
void SendWord(uint16_t v) {
  for (int shift = 12; shift >= 0; shift -= 4) {
    uint8_t doubled = 0;
    for (int bit = 3; bit >= 0; --bit) {
      const uint8_t pair = (v >> (shift + bit) & 1) != 0 ? 0x3 : 0x0;
      doubled = uint8_t(doubled | pair << (2 * bit));
    }
    SendByte(doubled);
  }
}

void SendPair(uint8_t a, uint8_t b) {
  for (int bit = 7; bit >= 0; --bit) {
    PutBit(kKeyLine, (b >> bit & 1) != 0);
    PutBit(kDataLine, (a >> bit & 1) != 0);
    Clock();
  }
  PutCmd1(kPairWait);
}

void ShortWaits(int n) {
  for (int k = 0; k < n; ++k) PutCmd1(kShortWait);
}

// VCC on and checked before 12 V reaches the reset pin; then the unlock key
// and the mode. A weak supply ends with VPP, then VCC, off: false.
bool Enter(const Sn8p2State& s, uint8_t mode) {
  LeavePinTestMode();
  SetControlLine(kClockLine);
  SetControlLine(kModeLineA);
  SetControlLine(kModeLineB);
  SetVccPin(0);
  ShortWaits(5);
  SetVccPin(s.row->vccPin);
  if (InCircuit(s)) ShortWaits(kCableSettleWaits);
  ShortWaits(4);
  if (!CheckPower()) {
    PowerDown();
    return false;
  }
  SetVppPin(s.row->vppPin);
  ShortWaits(3);
  for (const KeyPair& p : kUnlockKey) SendPair(p.a, p.b);
  SendPair(mode, kModeSecond);
  PutCmd1(kLongWait);
  return true;
}

// One word's two bytes into the next two reply bytes, high byte first.
void QueueWordRead(uint16_t address) {
  SendWord(address);
  for (int half = 0; half < 2; ++half) {
    SendByte(0xFF);
    SendByte(0xFF);
    PutCmd1(kCapture);
  }
}

// The two identification bytes into LastReadId, supplies off after. The
// first byte, or -1 after a failed entry (its failure already reported).
int ReadIdBytes(const Sn8p2State& s) {
  if (!Enter(s, kReadMode)) return -1;
  ClearControlLine(kModeLineB);
  for (int k = 0; k < 2; ++k) {
    SendByte(0);
    SendByte(0);
    PutCmd1(kCapture);
  }
  uint8_t reply[64];
  ReadReply64(reply);
  LastReadId[0] = reply[0];
  LastReadId[1] = reply[1];
  PowerDown();
  return reply[0];
}

// Whether a chip answered: a failed entry or an identification of 0xFF ends
// the operation (ErrorFlag 1, nothing on).
bool ChipAnswers(const Sn8p2State& s) {
  const int id = ReadIdBytes(s);
  if (id < 0) return false;
  if (id == kNoChip) {
    FailWith(kNotFound);
    return false;
  }
  return true;
}

// --- Selection ---------------------------------------------------------------

bool RowServes(const Sn8p2Row& row) { return row.bitstream != nullptr; }

bool Choose(Sn8p2State& s) {
  s.isp = s.Key("isp=");
  // Every in-circuit line takes the cable's row, whatever its variant.
  if (s.isp != 0) ChipIndex = kCableRow;
  s.row = SelectRow(s, SN8P2602_Table, kRows, RowServes, {.firstRow = kCableRow});
  if (s.row == nullptr) return false;
  // Row 0 is the cable's: its wiring picture comes from isp=.
  if (s.isp == 0 && ChipIndex == kCableRow) return Refuse(s, VariantRefusal(kCableRow));
  s.last = 2 * s.Key("len=") - 1;
  return true;
}

void ShowPlacement(const Sn8p2State& s) {
  if (InCircuit(s)) {
    ShowIspPicture(kCableLegends[s.isp - 1]);
    return;
  }
  // A later marker draws over an earlier one.
  for (const PinMarker& m : kPinMarkers)
    if (DeviceHasOption(m.text) != 0) ShowChipPins(m.pins);
}

void Init(Sn8p2State& s) {
  PutCmd2(kFrameOut, 8);
  PutCmd2(kFrameIn, 8);
  ShowPlacement(s);
  LoadFpgaBitstream(s.row->bitstream);
  SetGndPin(s.row->gndPin);
  SetVccLevel(kVccMv);
  SetVppLevel(kVppMv);
}

ChipDescription Chip(const Sn8p2State& s) {
  return {.lastCodeAddress = s.last,
          .dataStart = s.last + 1,
          .dataSize = 0,
          .bufferKind = ChipDescription::kByteBuffer,
          .gndPin = s.row->gndPin,
          .contactMask = s.row->contactMask};
}

// --- Operations --------------------------------------------------------------

enum class Pass { kBlank, kVerify, kRead };

// The chip's bytes of one block into `block` in buffer order (low byte first);
// only the words inside the chip are asked for.
void ReadBlock(const Sn8p2State& s, uint32_t offset, uint8_t (&block)[kBlockBytes], uint32_t& bytes) {
  bytes = std::min<uint32_t>(kBlockBytes, uint32_t(s.last) + 1 - offset);
  for (uint32_t i = 0; i < bytes; i += 2) QueueWordRead(uint16_t((offset + i) / 2));
  uint8_t reply[64];
  ReadReply64(reply);
  for (uint32_t i = 0; i < bytes; i += 2) {
    block[i] = reply[i + 1];
    block[i + 1] = reply[i];
  }
}

// Blank check, verify and read: identification, the read mode, the blocks.
// A difference fails at its buffer offset with the chip's byte. A protected
// chip reads 0x00 in every code byte and its protection cannot be read: a
// read or verify that met nothing else fails saying the chip may be
// protected, and so does a failure with nothing but 0x00 read before it.
void ReadPass(Sn8p2State& s, Pass pass) {
  if (!ChipAnswers(s)) return;
  if (!Enter(s, kReadMode)) return;
  ClearControlLine(kModeLineB);
  if (pass != Pass::kRead && !CheckPower()) return PowerDown();
  FlushCommands();
  for (int k = 0; k < 8; ++k) SendByte(0);
  uint8_t block[kBlockBytes];
  bool zeros = true;
  for (uint32_t offset = 0; offset <= uint32_t(s.last); offset += kBlockBytes) {
    ShowProgress(int32_t(offset));
    uint32_t bytes = 0;
    ReadBlock(s, offset, block, bytes);
    zeros = zeros && std::all_of(block, block + bytes, [](uint8_t b) { return b == 0x00; });
    for (uint32_t i = 0; i < bytes; ++i) {
      const uint32_t at = offset + i;
      const bool bad = pass == Pass::kBlank ? block[i] != 0xFF : pass == Pass::kVerify && block[i] != s.buffer[at];
      if (!bad) continue;
      FailAt(at, block[i]);
      if (zeros) LogLine(kMaybeLocked);
      return;
    }
    if (pass == Pass::kRead) std::copy(block, block + bytes, s.buffer + offset);
  }
  ShowProgress(-1);
  PowerDown();
  if (zeros && pass != Pass::kBlank) FailWith(kMaybeLocked);
}

void BlankCheck(Sn8p2State& s) { ReadPass(s, Pass::kBlank); }
void Verify(Sn8p2State& s) { ReadPass(s, Pass::kVerify); }
void Read(Sn8p2State& s) { ReadPass(s, Pass::kRead); }

// Program mode with the strobe line idle high.
bool EnterProgramming(const Sn8p2State& s) {
  if (!Enter(s, kProgramMode)) return false;
  PutCmd1(kLongWait);
  PutCmd1(kLongWait);
  SetControlLine(kKeyLine);
  SetControlLine(kModeLineB);
  return true;
}

// The address, the word, then the strobe on line 5.
void ProgramWord(uint16_t address, uint16_t word, int strobeWaits, uint8_t wait) {
  SendWord(address);
  SendWord(word);
  ClearControlLine(kKeyLine);
  for (int k = 0; k < strobeWaits; ++k) PutCmd1(wait);
  SetControlLine(kKeyLine);
}

// The last word goes out open: protection is a step of its own.
void Write(Sn8p2State& s) {
  s.buffer[s.last - 1] |= kProtectBit;
  if (!ChipAnswers(s)) return;
  if (!EnterProgramming(s)) return;
  for (uint32_t i = 0; i < uint32_t(s.last); i += 2) {
    if (i % kFlushEvery == 0) {
      ShowProgress(int32_t(i));
      FlushCommands();
    }
    ProgramWord(uint16_t(i / 2), uint16_t(s.buffer[i] | s.buffer[i + 1] << 8), kProgramPulseWaits, kPairWait);
  }
  FlushCommands();
  ShowProgress(-1);
  PowerDown();
  // No status says a word took: the open chip is read back.
  ReadPass(s, Pass::kVerify);
}

// Bit 1 of the last word cleared (every other bit of 0xFFFD leaves the word
// as it is), then read back: a chip whose bit stays 1 is not protected.
void Protect(Sn8p2State& s) {
  s.buffer[s.last - 1] = uint8_t(s.buffer[s.last - 1] & ~kProtectBit);
  if (!ChipAnswers(s)) return;
  if (!EnterProgramming(s)) return;
  const uint16_t lastWord = uint16_t((s.last - 1) / 2);
  ProgramWord(lastWord, kProtectWord, 1, kShortWait);
  FlushCommands();
  ShowProgress(-1);
  PowerDown();

  if (!Enter(s, kReadMode)) return;
  ClearControlLine(kModeLineB);
  FlushCommands();
  for (int k = 0; k < 8; ++k) SendByte(0);
  QueueWordRead(lastWord);
  uint8_t reply[64];
  ReadReply64(reply);
  PowerDown();
  const uint8_t low = reply[1];
  if ((low & kProtectBit) != 0) {
    FailWith(kNotProtected);
    ErrorAddress = s.last - 1;
    ErrorKind = kFailureAtAddress;
    ErrorValue = low;
  }
}

void ReadId(Sn8p2State& s) {
  const int id = ReadIdBytes(s);
  if (id < 0) return;
  char text[32];
  std::snprintf(text, sizeof text, "ID устр-ва : %02x%02x", unsigned(LastReadId[0]), unsigned(LastReadId[1]));
  LogLine(text);
  if (id == kNoChip) FailWith(kNotFound);
}

constexpr FamilyOp<Sn8p2State> kOps[] = {
    {kOpBlankCheck, BlankCheck}, {kOpWrite, Write}, {kOpVerify, Verify},
    {kOpProtect, Protect},       {kOpRead, Read},   {kOpReadId, ReadId},
};

constexpr Family<Sn8p2State> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = Chip,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .ops = kOps,
};

Sn8p2State SN8P2602_State;

}  // namespace

const FamilyFacts SN8P2602_Facts{0, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t SN8P2602_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SN8P2602_State, kFamily, op, buffer, arg, directives);
}
