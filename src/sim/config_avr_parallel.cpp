/*
 * Turns port and register writes of the simulated programmer into levels on socket pins for AVR
 * parallel programming, and samples pins back into reply bytes. AvrParallelBus keeps only a wiring
 * and the bus direction; the data byte itself stays in the programmer's port 0, so the direction
 * and the port together decide what the data pins carry. The same wiring table feeds the bus, the
 * pin maps and the chip placements, which keeps signal and socket pin in step across the three.
 * The adapter for 64-pin parts reuses a DIP40 placement and adds the remaining supply pins.
 */
#include "sim/config_avr_parallel.h"

#include <cstdio>
#include <utility>

#include "sim/cable_board.h"

namespace {

constexpr uint8_t kCapture = 0x01;
constexpr uint8_t kProbe = 0x02;
constexpr uint8_t kSettle = 0x34;
constexpr uint8_t kLineRegister = 0x12;
constexpr uint8_t kLineHigh = 0x80;
constexpr int kDirectionLine = 1;
constexpr int kLastLine = 10;
constexpr int kDataPort = 0;
// Each register or port write takes the engine about this long.
constexpr uint64_t kLineNs = 1'000;

std::string HexByte(uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

class AvrParallelBus : public SimConfiguration {
 public:
  explicit AvrParallelBus(const AvrParallelWiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override {
    // Length 0 marks a byte that is not a command of this bus; the three known ones take no
    // operands.
    return b[0] == kCapture || b[0] == kProbe || b[0] == kSettle ? 1 : 0;
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    if (b[0] == kCapture) {
      uint8_t byte = 0;
      // Bit i comes from data[i], whatever the order of the socket pins. Under atiny26dip20, where
      // data[0] is 20 and data[7] is 11, a high level on socket pin 11 alone gives 0x80.
      for (int i = 0; i < 8; ++i) byte = uint8_t(byte | (p.PinLevel(w_.data[size_t(i)]) ? 1 : 0) << i);
      p.Latch(byte);
      p.Trace("hv in " + HexByte(byte));
    } else if (b[0] == kProbe) {
      if (!w_.xtal2) {
        p.errors.push_back(std::string("command 0x02 reaches no XTAL2 in ") + w_.name);
        // Leaves before Advance, so a rejected command adds no reply byte and takes no simulated
        // time.
        return;
      }
      const uint8_t sample = uint8_t(p.PinLevel(w_.xtal2));
      p.Latch(sample);
      p.Trace("hv XTAL2 " + std::to_string(sample));
    }
    p.Advance(b[0] == kSettle ? kAvrSettleNs : kLineNs);
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    if (port != kDataPort) {
      p.errors.push_back("port " + std::to_string(port) + " reaches nothing in " + w_.name);
      return;
    }
    DriveData(p);
    p.Advance(kLineNs);
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (ProgrammerOwnRegister(reg)) return;
    if (reg != kLineRegister) {
      p.errors.push_back("register " + HexByte(reg) + " reaches nothing in " + w_.name);
      return;
    }
    const int line = value & ~kLineHigh;
    const bool high = value & kLineHigh;
    if (line < kDirectionLine || line > kLastLine) {
      p.errors.push_back("line " + std::to_string(line) + " does not exist in " + w_.name);
      return;
    }
    if (line == kDirectionLine) {
      // The new direction must be stored before DriveData runs, since it picks between the port's
      // bits and releasing the pins.
      released_ = high;
      DriveData(p);
    } else if (int pin = w_.lines[size_t(line - 2)]) {
      p.DrivePin(pin, high ? 1 : 0);
    } else {
      p.errors.push_back("line " + std::to_string(line) + " reaches no pin in " + w_.name);
      return;
    }
    p.Advance(kLineNs);
  }

 private:
  // Port 0 reaches the data pins while the bus drives; released, the chip does.
  void DriveData(SimProgrammer& p) {
    bool changed = false;
    for (int i = 0; i < 8; ++i) {
      // A driven level of -1 means the programmer lets go of the pin.
      const int8_t level = released_ ? -1 : int8_t((p.ports[kDataPort] >> i) & 1);
      SimPin& pin = p.pins[w_.data[size_t(i)]];
      changed = changed || pin.driven != level;
      pin.driven = level;
    }
    // One notice follows after all eight pins are set, so nobody is told of a half-changed byte.
    // Rewriting the same value gives no notice at all.
    if (changed) p.PinsChanged();
  }

  // Held by value, so the bus does not depend on the lifetime of the wiring it was made from.
  AvrParallelWiring w_;
  bool released_ = false;
};

}  // namespace

// Lines 2..8 of the ATtiny26 wirings: /WR, XA0, XA1/BS2, BS1/PAGEL, XTAL1, /OE, RESET.
constexpr std::array<AvrLine, 9> kTiny26Lines = {AvrLine::kWr,    AvrLine::kXa0, AvrLine::kXa1,
                                                 AvrLine::kBs1,   AvrLine::kXtal1, AvrLine::kOe,
                                                 AvrLine::kReset, AvrLine::kNone, AvrLine::kNone};

// The table is built on the first call and never changes, so pointers and references to its
// entries stay good while the program runs. A row without a signal list takes kAvrStandardLines,
// and one without a last figure has no XTAL2 to sample.
const std::vector<AvrParallelWiring>& AvrParallelWirings() {
  // Lines 2..10: /OE, /WR, BS1, XA0, XA1, XTAL1, RESET, PAGEL, BS2. The DIP
  // and PLCC44 wirings also sample XTAL2 (the last figure), beside XTAL1.
  static const std::vector<AvrParallelWiring> wirings = {
      {"at90s8515dip40", {1, 2, 3, 4, 5, 6, 7, 8}, {12, 13, 14, 15, 16, 19, 9, 17, 39}, kAvrStandardLines, 18},
      {"at90s8515plcc44", {48, 1, 2, 3, 4, 5, 6, 7}, {12, 13, 14, 15, 16, 19, 8, 17, 41}, kAvrStandardLines, 18},
      {"at90s8535dip40std", {1, 2, 3, 4, 5, 6, 7, 8}, {16, 17, 18, 19, 20, 13, 9, 21, 40}, kAvrStandardLines, 12},
      {"at90s8535dip40",
       {21, 22, 23, 24, 25, 26, 27, 28},
       {36, 37, 38, 39, 40, 33, 29, 1, 20},
       kAvrStandardLines,
       32},
      {"at90s8535plcc44", {48, 1, 2, 3, 4, 5, 6, 7}, {15, 16, 17, 18, 19, 12, 8, 20, 41}, kAvrStandardLines, 11},
      {"atmega8dip28", {20, 21, 22, 23, 24, 25, 29, 30}, {10, 11, 12, 17, 18, 15, 7, 19, 31}, kAvrStandardLines, 16},
      {"atmega8pin32", {20, 21, 22, 23, 24, 25, 31, 32}, {8, 9, 10, 17, 18, 15, 5, 19, 33}},
      {"atiny2313dip20", {22, 23, 24, 25, 26, 27, 28, 29}, {16, 17, 18, 19, 21, 15, 11, 0, 0}},
      {"atiny26dip21", {30, 29, 28, 27, 26, 25, 24, 23}, {18, 11, 0, 12, 0, 17, 20, 14, 13}},
      // The ATtiny26 by its own numbering, in place from socket pin 11 and turned.
      {"atiny26dip20std", {30, 29, 28, 27, 24, 23, 22, 21}, {11, 12, 13, 14, 17, 18, 20, 0, 0}, kTiny26Lines},
      {"atiny26dip20", {20, 19, 18, 17, 14, 13, 12, 11}, {21, 22, 23, 24, 27, 28, 30, 0, 0}, kTiny26Lines},
  };
  return wirings;
}

std::unique_ptr<SimConfiguration> MakeAvrParallelConfiguration(const AvrParallelWiring& wiring) {
  return std::make_unique<AvrParallelBus>(wiring);
}

// The match is exact, including case; an unknown name gives nullptr.
const AvrParallelWiring* FindAvrParallelWiring(const std::string& name) {
  for (const AvrParallelWiring& w : AvrParallelWirings()) {
    if (name == w.name) return &w;
  }
  return nullptr;
}

SimPinMap AvrParallelPinMap(const AvrParallelWiring& wiring) {
  SimPinMap map = EmptySimPinMap(0);
  for (size_t k = 0; k < 8; ++k) {
    // Each pin is entered as output and input alike. Nine lines do not fit a row of eight, so the
    // last one spills into row 2: for at90s8535dip40std, out[1][0] is 16 (/OE) and out[2][0] is 40
    // (BS2).
    map.out[0][k] = map.in[0][k] = uint8_t(wiring.data[k]);
    map.out[1][k] = map.in[1][k] = uint8_t(wiring.lines[k]);
  }
  map.out[2][0] = map.in[2][0] = uint8_t(wiring.lines[8]);
  return map;
}

std::vector<int> AvrParallelPlacement(const AvrParallel& chip, const AvrParallelWiring& wiring, int vccSocket,
                                      int gndSocket) {
  const AvrParallelPins& p = chip.pins();
  const AvrPins& own = chip.core.part().pins;
  std::vector<int> socket(size_t(own.count), 0);
  // A pin the wiring does not reach stays 0 (a shared pin keeps its line).
  auto place = [&socket](int chipPin, int socketPin) {
    // Skipping socket pin 0 matters where two signals share a chip pin. On atiny26dip21 BS1 has no
    // line but PAGEL goes to 14, so their common pin gets 14 in either order. Chip pin 0, which
    // pinOf returns for kNone, is dropped here too. Between two connected signals the later call
    // wins.
    if (socketPin && chipPin >= 1 && size_t(chipPin) <= socket.size()) socket[size_t(chipPin - 1)] = socketPin;
  };
  for (size_t i = 0; i < 8; ++i) place(p.data[i], wiring.data[i]);
  auto pinOf = [&p, &own](AvrLine signal) {
    switch (signal) {
      case AvrLine::kOe: return p.oe;
      case AvrLine::kWr: return p.wr;
      case AvrLine::kBs1: return p.bs1;
      case AvrLine::kXa0: return p.xa0;
      case AvrLine::kXa1: return p.xa1;
      case AvrLine::kXtal1: return p.xtal1;
      case AvrLine::kReset: return own.reset;
      case AvrLine::kPagel: return p.pagel;
      case AvrLine::kBs2: return p.bs2;
      case AvrLine::kNone: break;
    }
    return 0;
  };
  for (size_t i = 0; i < 9; ++i) place(pinOf(wiring.signals[i]), wiring.lines[i]);
  place(p.xtal2, wiring.xtal2);
  place(own.vcc, vccSocket);
  place(own.gnd, gndSocket);
  return socket;
}

std::vector<int> AvrLqfp32Placement(const AvrParallel& chip) {
  // The lookup result is dereferenced directly, so the table must keep an entry of this name; the
  // same holds for the two PLCC44 names below.
  return AvrParallelPlacement(chip, *FindAvrParallelWiring("atmega8pin32"), 12, 13);
}

std::vector<int> AvrPlcc44Placement(const AvrParallel& chip) {
  // The number of the chip's VCC pin tells the pin-outs apart: 40 is the ATmega8515 arrangement,
  // and any other number takes the ATmega8535 one.
  if (chip.core.part().pins.vcc == 40) {
    return AvrParallelPlacement(chip, *FindAvrParallelWiring("at90s8515plcc44"), 42, 20);
  }
  return AvrParallelPlacement(chip, *FindAvrParallelWiring("at90s8535plcc44"), 42, 10);
}

namespace {

// Where the DIP40 wirings take VCC and GND.
struct Dip40Supply {
  const char* wiring;
  int vcc, gnd;
};
constexpr Dip40Supply kDip40Supplies[] = {
    {"at90s8535dip40std", 10, 11}, {"at90s8535dip40", 30, 31}, {"at90s8515dip40", 40, 20}};

// The TQFP64 parts' further supply pins: VCC 52, AVCC 64; GND 53, 63.
constexpr int kTqfp64MoreVcc[] = {52, 64};
constexpr int kTqfp64MoreGnd[] = {53, 63};

}  // namespace

std::shared_ptr<SimChip> AvrTqfp64Adapter(std::shared_ptr<AvrParallel> chip, const std::string& wiring) {
  const AvrParallelWiring* w = FindAvrParallelWiring(wiring);
  for (const Dip40Supply& supply : kDip40Supplies) {
    // The name must be in the wiring table as well as in the supply list, so other wirings, and
    // chips without 64 pins, fall through to nullptr.
    if (!w || wiring != supply.wiring || chip->PinCount() != 64) continue;
    CableWiring cable;
    // The placement has to be worked out before the chip is moved into the board. The move happens
    // at most once, because that pass of the loop returns.
    const std::vector<int> placed = AvrParallelPlacement(*chip, *w, supply.vcc, supply.gnd);
    for (size_t i = 0; i < placed.size(); ++i) {
      // Index i stands for chip pin i + 1; pins that landed nowhere get no wire.
      if (placed[i]) cable.lines.push_back({int(i + 1), placed[i]});
    }
    for (int pin : kTqfp64MoreVcc) cable.lines.push_back({pin, supply.vcc});
    for (int pin : kTqfp64MoreGnd) cable.lines.push_back({pin, supply.gnd});
    cable.vccSocketPin = supply.vcc;
    return std::make_shared<CableBoard>(std::move(chip), std::move(cable));
  }
  return nullptr;
}
