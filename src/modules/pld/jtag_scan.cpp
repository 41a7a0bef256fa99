#include "modules/pld/jtag_scan.h"

#include <algorithm>
#include <string>

#include "catalogue/device_keys.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"

uint8_t JtagTdoBuffer[kJtagTdoBufferSize];

namespace {

constexpr uint8_t kTck = 1;
constexpr uint8_t kTdi = 2;
constexpr uint8_t kTms = 3;

constexpr uint8_t kCmdScan = 0x4F;
constexpr uint8_t kToShiftIr = 0x0B;
constexpr uint8_t kToShiftDr = 0x0C;
constexpr uint8_t kShiftBytes = 0x0D;
constexpr uint8_t kShiftLast = 0x0E;
constexpr uint8_t kEndScan = 0x0F;
constexpr uint8_t kCmdDropTdo = 0x4E;
constexpr uint8_t kCmdStrobe = 0x1D;
constexpr uint8_t kCmdShortWait = 0x1A;

// Bytes one 0x0D command takes; the reply of a chunk must fit one 64-byte reply.
constexpr int kChunk = 50;

bool Captures(int kind) { return kind == kJtagIrCapture || kind == kJtagDrCapture; }

// The TDO of what was just shifted: into the buffer at `offset`, or dropped.
void TakeTdo(int kind, size_t offset) {
  if (Captures(kind)) {
    ReadReply64(JtagTdoBuffer + offset);
  } else {
    PutCmd1(kCmdDropTdo);
  }
}

void ShiftBytes(const uint8_t* data, int count) {
  PutCmd3(kCmdScan, kShiftBytes, uint8_t(count));
  for (int i = 0; i < count; ++i) PutCmd1(data[i]);
}

// Whether this programmer model can switch a supply or ground to the pin.
bool Routes(int (*at)(int), int pin) {
  for (int i = 0; i < 64 && at(i) != 0; ++i)
    if (at(i) == pin) return true;
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

int JtagShift(int kind, int nbits, const uint8_t* data, uint8_t endState) {
  if (nbits < 1 || nbits > kJtagMostScanBits) return 0;
  FlushCommands();
  int full = nbits / 8;
  int last = nbits % 8;
  if (last == 0) {
    --full;
    last = 8;
  }
  PutCmd2(kCmdScan, kind == kJtagIr || kind == kJtagIrCapture ? kToShiftIr : kToShiftDr);
  size_t offset = 0;
  if (full >= 1 && full <= kChunk) {
    ShiftBytes(data, full);  // its TDO comes with the last byte's
  } else if (full > kChunk) {
    // Each chunk's TDO is taken before the next: a reply holds 64 bytes.
    for (int done = 0; done < full;) {
      const int count = std::min(kChunk, full - done);
      ShiftBytes(data + done, count);
      FlushCommands();
      TakeTdo(kind, offset);
      if (Captures(kind)) offset += size_t(count);
      done += count;
    }
    FlushCommands();
  }
  PutCmd3(kCmdScan, kShiftLast, uint8_t(last));
  PutCmd1(data[full]);
  PutCmd3(kCmdScan, kEndScan, endState);
  TakeTdo(kind, offset);
  FlushCommands();
  return nbits;
}

void HexStringToBytes(std::string_view hex, uint8_t* out, int nbits) {
  const size_t bytes = size_t(std::max(nbits, 0) + 7) / 8;
  const std::string_view digits = hex.substr(0, std::min(hex.size(), 2 * bytes));
  std::fill(out, out + bytes, uint8_t{0});
  // From the last digit up: two digits to a byte, lowest byte first.
  for (size_t k = 0; k < digits.size(); ++k) {
    const int value = HexDigit(digits[digits.size() - 1 - k]);
    out[k / 2] = uint8_t(out[k / 2] | value << (4 * (k % 2)));
  }
}

int JtagShiftHex(int kind, int nbits, std::string_view hex, uint8_t endState) {
  uint8_t bytes[kJtagMostScanBits / 8];
  if (nbits < 1 || nbits > kJtagMostScanBits) return 0;
  HexStringToBytes(hex, bytes, nbits);
  const int shifted = JtagShift(kind, nbits, bytes, endState);
  FlushCommands();
  return shifted;
}

int JtagShiftByte(int kind, uint8_t value, uint8_t endState) { return JtagShift(kind, 8, &value, endState); }

void JtagPulses(int k) {
  for (int i = 0; i < k; ++i) {
    ClearControlLine(kTck);
    SetControlLine(kTck);
    PutCmd1(kCmdStrobe);
  }
  FlushCommands();
}

void JtagShortWaits(int k) {
  for (int i = 0; i < k; ++i) PutCmd1(kCmdShortWait);
  FlushCommands();
}

void JtagTapStart() {
  ClearControlLine(kTdi);
  SetControlLine(kTck);
  ClearControlLine(kTdi);
  SetControlLine(kTms);
  SetControlLine(kTck);
  PutCmd1(kCmdDropTdo);
  SetControlLine(kTck);
  SetControlLine(kTdi);
  ClearControlLine(kTms);
  JtagPulses(5);
  JtagShortWaits(15);
  JtagPulses(5);
  JtagShortWaits(10);
  JtagPulses(5);
}

void JtagRelease() {
  ClearControlLine(kTms);
  ClearControlLine(kTdi);
}

// A socket row whose supply or ground this model cannot switch would leave the
// chip unpowered: refused.
bool JtagSupplyRouted(FrameState& s, int vccPin, int gndPin) {
  struct Supply {
    const char* what;
    int pin;
    int (*at)(int);
  };
  const std::string model = std::to_string(Model());
  for (const Supply& supply : {Supply{"VCC ", vccPin, VccPinAt}, Supply{"GND ", gndPin, GndPinAt}}) {
    if (supply.pin == 0 || Routes(supply.at, supply.pin)) continue;
    const std::string named = supply.what + std::to_string(supply.pin);
    return Refuse(s, Refusal(named + " (модель " + model + ")", named + " (型号 " + model + ")"));
  }
  return true;
}
