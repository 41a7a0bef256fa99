// 16V8- and 20V8-type GALs in their edit mode under "vtm2003": the chip at the
// socket's lower end (20 pins on 11-30, 24 pins on 9-32), ground on pin 20. The
// 6-bit row address goes out on ports 1, 2 and 3; a row is shifted in on the
// data pin with the clock pin, then a strobe programs it (P/V high) or loads it
// for reading (P/V low), and the chip shifts it out on its SDOUT pin.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "ground/contract.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pld/gal_ops.h"
#include "shell/pictures.h"

namespace {

// Row kinds: how the row address and the strobes reach the chip. The 22V10A
// (kind 3) has no row protocol here and is refused at selection.
enum GalKind : int8_t { kNoKind = 0, k16V8 = 1, k20V8 = 2, k22V10 = 3 };

struct Gal3mRow {
  char name[24];
  int32_t vppMv;
  int8_t vppPin, vccPin;
  int32_t fuseCount;
  GalKind kind;
  int8_t rows;   // R
  int16_t bits;  // B
  uint64_t contacts;
  bool slowClock;  // SCLK held 1 ms after each rise while a row goes in (the ATF20V8B)
};

constexpr uint64_t Pins(std::initializer_list<int> pins) {
  uint64_t mask = 0;
  for (int p : pins) mask |= uint64_t{1} << (p - 1);
  return mask;
}
// The pins of a 20-pin chip on 11-30 and of a 24-pin chip on 9-32 that the contact check tests.
constexpr uint64_t kContactsA = Pins({11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 28, 29, 30});
constexpr uint64_t kContactsB = Pins({9, 11, 13, 16, 17, 18, 19, 20, 21, 23, 24, 29, 30, 32});

constexpr Gal3mRow kGal3mRows[] = {
    {"0:   ", 0, 0, 0, 0, kNoKind, 0, 0, 0, false},
    {"1: 16V8 16.5V", 16500, 12, 30, 2194, k16V8, 32, 64, kContactsA, false},
    {"2: 16V8A 12V", 12000, 12, 30, 2194, k16V8, 32, 64, kContactsA, false},
    {"3: 16V8B 12V", 12000, 12, 30, 2194, k16V8, 32, 64, kContactsA, false},
    {"4: 20V8 16.5V", 16500, 10, 32, 2706, k20V8, 40, 64, kContactsB, false},
    {"5: 20V8A 12V", 12000, 10, 32, 2706, k20V8, 40, 64, kContactsB, false},
    {"6: 20V8B 14V", 14000, 10, 32, 2706, k20V8, 40, 64, kContactsB, false},
    {"7: 22V10A 12V", 12000, 10, 32, 5828, k22V10, 44, 132, 0, false},
    {"8: ATF16V8 12.0V", 12000, 12, 30, 2194, k16V8, 32, 64, kContactsA, false},
    {"9: ATF20V8 12.0V", 12000, 10, 32, 2706, k20V8, 40, 64, kContactsB, true},
    // Drives the level its name gives: 12 V, once stored here, is above it.
    {"10: GAL16V8D 10.0V", 10000, 12, 30, 2194, k16V8, 32, 64, kContactsA, false},
};
constexpr size_t kGal3mRowCount = std::size(kGal3mRows);

Gal3mRow GAL3M_Table[kGal3mRowCount];
GalState GAL3M_State;

constexpr DeviceKey kGal3mKeys[] = {kFuseGridSetKey};

// Socket pins and port bits of the two pin-outs.
struct KindWiring {
  uint8_t writePort2, writePort3;              // strobe and data lines high; P/V high
  uint8_t loadPort2High, loadPort2Low;         // the verify strobe on port 2
  int sdoutPin;
  uint8_t sdoutBit;                            // of each latched byte
  int strobeWaits;                             // long waits of a program pulse
};
constexpr KindWiring kWiring16V8{0x1C, 0x08, 0x18, 0x10, 22, 0x10, 4};
constexpr KindWiring kWiring20V8{0x28, 0x10, 0x28, 0x20, 23, 0x20, 2};
constexpr int kDataPin = 19;
constexpr int kClockPin = 18;
constexpr int kStrobePin = 21;
// The erase row holds the strobe for the parts' erase time, 100 ms.
constexpr int kEraseStrobeWaits = 10;
constexpr uint8_t kCmdShortWait = 0x1A;  // 1 ms
constexpr uint8_t kCmdLongWait = 0x1B;
constexpr uint8_t kCmdLatch = 0x03;
constexpr int32_t kReplyBits = 64;

const KindWiring& Wiring(const GalState& s) { return s.kind == k16V8 ? kWiring16V8 : kWiring20V8; }

// The row address on ports 1, 3 and 2 (a5 on port 2 bit 0 for both kinds).
struct AddressPorts {
  uint8_t port1, port3, port2;
};
AddressPorts Address(int32_t kind, int32_t a) {
  const auto bit = [a](int n) { return uint8_t((a >> n) & 1); };
  if (kind == k16V8)
    return {uint8_t((bit(1) << 4) | (bit(2) << 5) | (bit(3) << 6) | (bit(4) << 7)), uint8_t(bit(0) << 2), bit(5)};
  return {uint8_t((bit(1) << 2) | (bit(2) << 3) | (bit(3) << 4) | (bit(4) << 7)), uint8_t(bit(0) << 3), bit(5)};
}

bool Gal3m_PowerUp(GalState& s) {
  SetAllPins(1);
  if (!FusePowerUp(s.vccPin)) return false;
  // The chip drives SDOUT: the programmer lets go of that pin, and VPP holds
  // the edit mode for the whole operation, reads included.
  SetPinOption(Wiring(s).sdoutPin, 1);
  SetVppPin(s.vppPin);
  FlushCommands();
  return true;
}

void ShiftOut(int32_t bits, bool slowClock) {
  for (int32_t i = 0; i < bits; ++i) {
    FuseRowBits[i] & 1 ? SetPinHigh(kDataPin) : SetPinLow(kDataPin);
    SetPinHigh(kClockPin);
    if (slowClock) PutCmd1(kCmdShortWait);
    SetPinLow(kClockPin);
  }
  FlushCommands();
}

void Gal3m_WriteRow(GalState& s, int32_t row, int32_t bits) {
  const KindWiring& w = Wiring(s);
  const AddressPorts a = Address(s.kind, row);
  WritePort(1, a.port1);
  WritePort(3, a.port3 | w.writePort3);
  WritePort(2, a.port2 | w.writePort2);
  ShiftOut(bits, s.slowClock);
  SetPinLow(kStrobePin);
  const int waits = row == kGalEraseRow ? kEraseStrobeWaits : w.strobeWaits;
  for (int k = 0; k < waits; ++k) PutCmd1(kCmdLongWait);
  SetPinHigh(kStrobePin);
  FlushCommands();
}

void Gal3m_ReadRow(GalState& s, int32_t row, int32_t bits) {
  const KindWiring& w = Wiring(s);
  const AddressPorts a = Address(s.kind, row);
  WritePort(1, a.port1);
  WritePort(3, a.port3);
  WritePort(2, a.port2 | w.loadPort2High);
  WritePort(2, a.port2 | w.loadPort2Low);
  WritePort(2, a.port2 | w.loadPort2High);
  for (int32_t first = 0; first < bits; first += kReplyBits) {
    const int32_t n = std::min(kReplyBits, bits - first);
    for (int32_t i = 0; i < n; ++i) {
      PutCmd1(kCmdLatch);
      SetPinHigh(kClockPin);
      SetPinLow(kClockPin);
    }
    ReadReply64(ReplyBuffer);
    for (int32_t i = 0; i < n; ++i) FuseRowBits[first + i] = ReplyBuffer[i] & w.sdoutBit ? '1' : '0';
  }
}

constexpr GalRowIo kGal3mIo{Gal3m_PowerUp, Gal3m_WriteRow, Gal3m_ReadRow};

// The 22V10A row has no row protocol: refused as a variant without a chip.
bool GAL3M_Choose(GalState& s) {
  const Gal3mRow* chip =
      SelectRow(s, GAL3M_Table, kGal3mRows, +[](const Gal3mRow& r) { return r.kind == k16V8 || r.kind == k20V8; });
  if (chip == nullptr) return false;
  s.io = &kGal3mIo;
  s.vppPin = chip->vppPin;
  s.vccPin = chip->vccPin;
  s.vppMv = chip->vppMv;
  s.kind = chip->kind;
  s.slowClock = chip->slowClock;
  s.contacts = chip->contacts;
  s.pins = ChipPins{chip->kind == k16V8 ? SocketPins(11, 30) : SocketPins(9, 32), kGalGndPin, s.vccPin};
  SetFuseGeometry(s, {chip->fuseCount, chip->rows, chip->bits});
  return true;
}

void GAL3M_Init(GalState& s) {
  LoadFpgaBitstream("vtm2003.bit");
  ShowChipByCode(s.vccPin);
  SetGndPin(kGalGndPin);
  SetVccLevel(kGalVccMv);
  SetVppLevel(s.vppMv);
  PublishFuseMap(s);
}

constexpr Family<GalState> kGal3mFamily{
    .keys = kGal3mKeys,
    .choose = GAL3M_Choose,
    .setUp = GAL3M_Init,
    .chip = Gal_Chip,
    .lists = {.fixedList = kFuseList, .configSets = kFuseGridSets},
    .ops = kGalOps,
};

}  // namespace

const FamilyFacts GAL3M_Facts{1, static_cast<int32_t>(kGal3mRowCount - 1), kGal3mKeys};

int32_t GAL3M_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(GAL3M_State, kGal3mFamily, op, buffer, arg, directives);
}
