/*
 * Simulates flash 8051s in parallel programming mode at pin level, in two models that share the
 * supply limits and the reset wait. A socket change enters through Inputs, which brings the clock
 * up to date, judges supply and reset, decodes the mode and acts on edges of P3.7. The strobe
 * model keeps its own bytes and starts timed cycles whose effect lands in Settle, once their time
 * is over. The JEDEC model shows its pins, renumbered by FlashView, to a Flash29f and handles the
 * pre-erase and lock pulses itself. Advance moves time between changes.
 */
#include "sim/chips/msu29.h"

#include <functional>
#include <stdexcept>
#include <utility>

#include "sim/chips/byte_wide.h"

namespace {

constexpr uint32_t K = 1024;
constexpr int kVccAbsMaxMv = 7000;
constexpr int kEaMaxMv = 6500;
constexpr int kVccMinMv = 4500;
constexpr int kVccMaxMv = 5500;
constexpr double kResetPeriods = 24;
constexpr Mcs51Signal kWriteStrobe = Mcs51Port(3, 7);

constexpr uint64_t kProgramNs = 50'000;
constexpr uint64_t kLockNs = 100'000;
constexpr uint64_t kEraseNs = 500'000'000;
constexpr uint64_t kPreErasePulseNs = 500'000;
constexpr uint64_t kLockPulseNs = 100'000;

Msu29Part Part(const char* name, uint32_t size, bool jedec = false) { return {name, size, jedec}; }

// Lines enough to reach every byte of the array (24 KB parts take 15).
int LinesFor(uint32_t size) {
  // Finds the smallest power of two that holds the size: 4 KB gives 12 lines. A 24 KB part can
  // therefore be addressed from 0x6000 to 0x7FFF, past its last byte, which is why Strobe and
  // Refresh compare the address with the array size.
  int lines = 0;
  while ((uint64_t(1) << lines) < size) ++lines;
  return lines;
}

std::array<int8_t, 49> SignalsOf(const Mcs51Package& package) {
  std::array<int8_t, 49> signalOf;
  signalOf.fill(-1);
  for (int s = 0; s < kMcs51Signals; ++s) {
    int pin = package.pin[size_t(s)];
    if (pin >= 1 && pin < int(signalOf.size())) signalOf[size_t(pin)] = int8_t(s);
  }
  return signalOf;
}

// Supply checks both parts share; notes each breach once, when it starts.
void CheckSupplies(int vcc, int ea, bool& vccNoted, bool& eaNoted, const std::function<void(std::string)>& breach) {
  // The flags live in the calling chip. A voltage back at or below the limit clears its flag, so a
  // second excursion is reported again; exactly 7000 mV is no breach.
  if (vcc > kVccAbsMaxMv) {
    if (!vccNoted) breach("VCC at " + std::to_string(vcc) + " mV, above its absolute maximum rating");
    vccNoted = true;
  } else {
    vccNoted = false;
  }
  if (ea > kEaMaxMv) {
    if (!eaNoted) breach("EA at " + std::to_string(ea) + " mV: the part takes no programming voltage");
    eaNoted = true;
  } else {
    eaNoted = false;
  }
}

// The 64 KB flash array of the MSU2964, as the 29F model describes it.
FlashDescription Msu2964Array(const std::string& name) {
  FlashDescription d = Flash29fUniform(name + " array", 64 * K, 4 * K, 0x5A, 0x64);  // stand-in identification
  d.programNs = 14'000;
  d.programMaxNs = 20'000;
  d.sectorEraseNs = 18'000'000;
  d.sectorEraseMaxNs = 25'000'000;
  d.chipEraseNs = 70'000'000;
  d.chipEraseMaxNs = 100'000'000;
  d.highVoltageProtection = false;
  return d;
}

}  // namespace

const std::vector<Msu29Part>& Msu29Parts() {
  // Built once and never changed, so the pointers FindMsu29Part returns stay valid after the call.
  static const std::vector<Msu29Part> parts = {
      Part("MSU2951", 4 * K),  Part("MSU2952", 8 * K),  Part("MSU2953", 8 * K),
      Part("MSU2954", 16 * K), Part("MSU2955", 16 * K), Part("MSU2956", 24 * K),
      Part("MSU2957", 24 * K), Part("MSU2958", 32 * K), Part("MSU2964", 64 * K, true),
  };
  return parts;
}

const Msu29Part* FindMsu29Part(std::string_view name) {
  for (const Msu29Part& part : Msu29Parts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

// Adds up periods from hand-driven edges and from a running clock. The sum is brought up to date
// at calls alone: when time passes without a pin change, the wait ends at the next Inputs. At 12
// MHz a gap of 2000 ns adds 2000 * 12e6 / 1e9 = 24 periods, enough by itself.
bool Mcs51ResetWait::Update(uint64_t now, bool poweredWithRst, int xtal1Level, uint32_t clockHz) {
  if (!poweredWithRst) {
    running_ = done_ = false;
    xtal1_ = xtal1Level;
    return false;
  }
  if (!running_) {
    running_ = true;
    done_ = false;
    periods_ = 0;
  } else {
    // Time since the last change ran on the clock that was there then.
    periods_ += double(now - last_) * double(clockHz_) / 1e9;
    if (xtal1_ == 0 && xtal1Level == 1) periods_ += 1;
  }
  last_ = now;
  clockHz_ = clockHz;
  xtal1_ = xtal1Level;
  if (periods_ >= kResetPeriods) done_ = true;
  return done_;
}

// ---- MSU2951 .. MSU2958 ----

Msu2958::Msu2958(const Msu29Part& part, const Mcs51Package& package)
    : code(part.size, 0xFF), part_(part), package_(package), signalOf_(SignalsOf(package)) {
  // Bars parts that take other commands or need more than 15 address lines. The chip keeps a
  // reference to the package, which must outlive it.
  if (part.jedec || part.size == 0 || part.size > 32 * K) throw std::invalid_argument(part.name + ": not a strobe part");
  lines_ = Mcs51AddressLines(LinesFor(part.size));
}

Msu2958::Mode Msu2958::ModeOf(const SimChipPins& pins) const {
  for (int bit = 0; bit < 4; ++bit) {
    if (Level(pins, Mcs51Port(3, bit)) != 0) return Mode::kNone;
  }
  const int p34 = Level(pins, Mcs51Port(3, 4));
  const int p35 = Level(pins, Mcs51Port(3, 5));
  if (Level(pins, kMcs51Psen) == 0) return p34 == 0 && p35 == 0 ? Mode::kRead : Mode::kNone;
  if (p34 == 1 && p35 == 1) return Mode::kProgram;
  if (p34 == 0 && p35 == 0) return Mode::kErase;
  if (p34 == 0 && p35 == 1) return Mode::kLock;
  return Mode::kNone;
}

void Msu2958::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Settle();
}

void Msu2958::Settle() {
  if (cycle_ == Cycle::kNone || faults.neverReady || clock_.Now() < cycleEnd_) return;
  const Cycle done = cycle_;
  cycle_ = Cycle::kNone;
  switch (done) {
    case Cycle::kProgram: {
      // Uses the address and data saved at the strobe, since the pins may have moved during the
      // cycle. The AND lets bits go from 1 to 0 but not back: 0xF0 programmed with 0x3C gives
      // 0x30, before planted faults have their say.
      uint8_t& cell = code[cycleAddress_];
      cell = faults.Programmed(cycleAddress_, uint8_t(cell & cycleData_));
      return;
    }
    case Cycle::kLock: locked = true; return;
    case Cycle::kErase:
      code.assign(code.size(), 0xFF);
      faults.ApplyStuck(code, 0, uint32_t(code.size()));
      locked = false;
      return;
    case Cycle::kNone: return;
  }
}

void Msu2958::Inputs(const SimChipPins& pins) {
  // The order matters: time first, then due cycles, then the new levels. If ALE rises 500 ms after
  // an erase strobe, Settle must finish the erase before the ALE test below, or a full-length
  // erase would be reported as cut short.
  clock_.Sync(pins.Now());
  Settle();
  const uint64_t now = clock_.Now();
  const int vcc = pins.Millivolts(package_.pin[kMcs51Vcc]);
  CheckSupplies(vcc, pins.Millivolts(package_.pin[kMcs51Ea]), vccNoted_, eaNoted_, Breach());
  const bool powered = vcc >= kVccMinMv && vcc <= kVccMaxMv && pins.Grounded(package_.pin[kMcs51Gnd]);
  if (!powered) {
    if (powered_) PowerDown();
    reset_.Update(now, false, 0, 0);
    Refresh();
    return;
  }
  powered_ = true;
  const bool rst = Level(pins, kMcs51Rst) == 1;
  const int xtal1 = Level(pins, kMcs51Xtal1);
  // Update stands left of the && so that it sees the change even with EA low. EA low withholds
  // readiness but keeps the count: once 24 periods are in, raising EA makes the chip ready at
  // once.
  ready_ = reset_.Update(now, rst, xtal1, pins.ClockHz(package_.pin[kMcs51Xtal1])) && Level(pins, kMcs51Ea) == 1;
  if (!rst && cycle_ != Cycle::kNone) {
    Violation("RST fell while a program, lock or erase cycle ran");
    // Dropping the cycle is enough to lose its effect, because array and lock change in Settle,
    // not at the strobe.
    cycle_ = Cycle::kNone;
  }
  mode_ = ready_ ? ModeOf(pins) : Mode::kNone;

  address_ = 0;
  for (size_t i = 0; i < lines_.size(); ++i) address_ |= uint32_t(Level(pins, lines_[i]) & 1) << i;
  p0_ = 0;
  for (int bit = 0; bit < 8; ++bit) p0_ = uint8_t(p0_ | (Level(pins, Mcs51Port(0, bit)) & 1) << bit);

  const int ale = Level(pins, kMcs51Ale);
  if (cycle_ == Cycle::kErase && ale == 1) {
    // cycleEnd_ less kEraseNs is the moment of the strobe, so ALE rising 300 ms after it is
    // reported as 300 ms.
    Violation("erase cut short by ALE after " + Duration(now - (cycleEnd_ - kEraseNs)) + ", shorter than " +
              Duration(kEraseNs));
    cycle_ = Cycle::kNone;
  }
  const int p37 = Level(pins, kWriteStrobe);
  // p37_ still holds the level of the previous call here; storing the new one first would hide the
  // edge. Refresh comes last because it depends on the mode, address, ALE and P3.7 taken above.
  if (p37_ == 0 && p37 == 1 && ale == 0 && rst) Strobe();
  p37_ = p37;
  ale_ = ale;
  Refresh();
}

void Msu2958::Strobe() {
  if (mode_ != Mode::kProgram && mode_ != Mode::kErase && mode_ != Mode::kLock) {
    if (!ready_) Violation("write strobe before the chip left reset (24 clocks on XTAL1 with RST high)");
    return;
  }
  if (cycle_ != Cycle::kNone) {
    Violation("write strobe while a program, lock or erase cycle runs");
    return;
  }
  const uint64_t now = clock_.Now();
  switch (mode_) {
    case Mode::kProgram:
      if (address_ >= code.size()) {
        Violation("program strobe at " + Hex(address_, 4) + ", past the array");
        return;
      }
      // A locked chip starts no cycle, so Busy stays false and the strobe is dropped without a
      // report.
      if (locked) return;
      cycle_ = Cycle::kProgram;
      cycleEnd_ = now + kProgramNs;
      cycleAddress_ = address_;
      cycleData_ = p0_;
      return;
    case Mode::kLock:
      cycle_ = Cycle::kLock;
      cycleEnd_ = now + kLockNs;
      return;
    default:
      if (p0_ == 0x00) return;  // the pre-erase step
      if (p0_ != 0xFF) {
        Violation("erase strobe with P0 " + Hex(p0_) + ": no such command");
        return;
      }
      cycle_ = Cycle::kErase;
      cycleEnd_ = now + kEraseNs;
      return;
  }
}

void Msu2958::PowerDown() {
  if (cycle_ != Cycle::kNone) Violation("power lost while a program, lock or erase cycle ran");
  cycle_ = Cycle::kNone;
  powered_ = ready_ = false;
  mode_ = Mode::kNone;
  // Unpowered calls return before storing these levels. Setting them high keeps a low P3.7 from
  // before the outage from pairing with a high one after it into a false strobe.
  ale_ = p37_ = 1;
}

void Msu2958::Refresh() {
  driving_ = powered_ && mode_ == Mode::kRead && ale_ == 0 && p37_ == 1 && !locked;
  if (driving_) out_ = faults.Read(address_, address_ < code.size() ? code[address_] : 0xFF);
}

int Msu2958::Output(int pin) const {
  if (!driving_ || pin < 1 || pin >= int(signalOf_.size())) return -1;
  const int s = signalOf_[size_t(pin)];
  // Signals 0 to 7 are the P0 lines, so the signal number doubles as the bit number in out_; other
  // pins give -1.
  return s >= 0 && s < 8 ? (out_ >> s) & 1 : -1;
}

// ---- MSU2964 ----

// The 8051's pins as the 32-pin flash model sees them: chip enable, write
// enable and the data outputs reach the array only in its function.
class Msu2964::FlashView : public SimChipPins {
 public:
  FlashView(const Msu2964& chip, const SimChipPins& pins, bool enabled)
      : chip_(chip), pins_(pins), enabled_(enabled) {}
  int Level(int pin) const override {
    const int kind = Kind(pin);
    // A disabled view shows both enables high, which deselects the array, while address, data and
    // PSEN levels still pass through.
    if (kind == kCe) return enabled_ ? chip_.Level(pins_, kMcs51Ale) : 1;
    if (kind == kWe) return enabled_ ? chip_.Level(pins_, kWriteStrobe) : 1;
    return kind >= 0 ? pins_.Level(chip_.package_.pin[size_t(kind)]) : 0;
  }
  int Millivolts(int pin) const override {
    const int s = Signal(pin);
    return s >= 0 ? pins_.Millivolts(chip_.package_.pin[size_t(s)]) : 0;
  }
  bool Grounded(int pin) const override {
    const int s = Signal(pin);
    return s >= 0 && pins_.Grounded(chip_.package_.pin[size_t(s)]);
  }
  uint64_t Now() const override { return pins_.Now(); }

  static constexpr int kCe = 100;
  static constexpr int kWe = 101;
  // The 8051 pin behind a flash pin, the enables included.
  static int Signal(int flashPin) {
    const int kind = Kind(flashPin);
    return kind == kCe ? kMcs51Ale : kind == kWe ? int(kWriteStrobe) : kind;
  }
  // The 8051 signal of a flash pin (kCe, kWe for the two enables), -1 for none.
  static int Kind(int flashPin) {
    static const std::array<int, 33> kinds = Build();
    return flashPin >= 1 && flashPin <= 32 ? kinds[size_t(flashPin)] : -1;
  }

 private:
  static std::array<int, 33> Build() {
    std::array<int, 33> kinds;
    kinds.fill(-1);
    const ByteWidePinout& p = *ByteWidePins(32);
    for (int bit = 0; bit < 8; ++bit) {
      kinds[size_t(p.address[bit])] = Mcs51Port(0, bit);
      kinds[size_t(p.address[8 + bit])] = Mcs51Port(2, bit);
      kinds[size_t(p.data[bit])] = Mcs51Port(1, bit);
    }
    kinds[size_t(p.vcc)] = kMcs51Vcc;
    kinds[size_t(p.gnd)] = kMcs51Gnd;
    kinds[size_t(p.oe)] = kMcs51Psen;
    kinds[size_t(p.ce)] = kCe;
    kinds[31] = kWe;  // the 29F pin-out's write enable
    return kinds;
  }
  const Msu2964& chip_;
  const SimChipPins& pins_;
  bool enabled_;
};

Msu2964::Msu2964(const Msu29Part& part, const Mcs51Package& package) : part_(part), package_(package) {
  if (!part.jedec || part.size != 64 * K) throw std::invalid_argument(part.name + ": not the JEDEC part");
  flash_ = std::make_unique<Flash29f>(Msu2964Array(part.name));
  flashPinOf_.fill(0);
  for (int fp = 1; fp <= 32; ++fp) {
    const int kind = FlashView::Kind(fp);
    // The enables and flash pins without a signal get no entry, so ALE and P3.7 keep 0 and Output
    // treats them as undriven.
    if (kind < 0 || kind >= kMcs51Signals) continue;
    const int pin = package_.pin[size_t(kind)];
    if (pin >= 1 && pin < int(flashPinOf_.size())) flashPinOf_[size_t(pin)] = int8_t(fp);
  }
}

Msu2964::Lines Msu2964::LinesOf(const SimChipPins& pins) const {
  Lines l;
  for (int bit = 0; bit < 8; ++bit) l.p3[bit] = Level(pins, Mcs51Port(3, bit));
  l.ale = Level(pins, kMcs51Ale);
  l.psen = Level(pins, kMcs51Psen);
  l.rst = Level(pins, kMcs51Rst);
  l.ea = Level(pins, kMcs51Ea);
  l.xtal1 = Level(pins, kMcs51Xtal1);
  return l;
}

Msu2964::Function Msu2964::FunctionOf(const Lines& l) {
  // P3.7 is left out of the decoding because it is the strobe and moves while a function stays
  // selected.
  for (int bit = 4; bit < 7; ++bit) {
    if (l.p3[bit] != 1) return Function::kNone;
  }
  int code = 0;
  for (int bit = 0; bit < 4; ++bit) code |= (l.p3[bit] & 1) << bit;
  switch (code) {
    case 0x0: return Function::kFlash;
    case 0x9: return Function::kPreErase;  // P3.0 and P3.3 high
    case 0xA: return Function::kLock;      // P3.1 and P3.3 high
    default: return Function::kNone;
  }
}

void Msu2964::Advance(uint64_t ns) {
  clock_.Advance(ns);
  // The array model is advanced separately, because Inputs may skip it while it is deselected and
  // its own cycles still have to run out.
  flash_->Advance(ns);
}

void Msu2964::TakeViolations(std::vector<std::string>& into) {
  SimChip::TakeViolations(into);
  std::vector<std::string> array;
  flash_->TakeViolations(array);
  for (std::string& text : array) into.push_back("array: " + text);
}

void Msu2964::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  const uint64_t now = clock_.Now();
  const int vcc = pins.Millivolts(package_.pin[kMcs51Vcc]);
  CheckSupplies(vcc, pins.Millivolts(package_.pin[kMcs51Ea]), vccNoted_, eaNoted_, Breach());
  const bool powered = vcc >= kVccMinMv && vcc <= kVccMaxMv && pins.Grounded(package_.pin[kMcs51Gnd]);
  const Lines l = LinesOf(pins);
  const bool ready =
      reset_.Update(now, powered && l.rst == 1, l.xtal1, pins.ClockHz(package_.pin[kMcs51Xtal1])) && l.ea == 1;
  // Must run before powered_ is overwritten, as it compares the old state with the new. A pulse
  // cut off by RST or EA falling is forgotten without a report.
  if (!powered && powered_ && pulseLow_) Violation("power lost during a pre-erase or lock pulse");
  if (!powered || !ready) pulseLow_ = false;
  powered_ = powered;
  function_ = ready ? FunctionOf(l) : Function::kNone;
  // The array sees nothing while it stays deselected on the same supply: most
  // of the programmer's pin commands set up an address or a mode.
  const bool enabled = function_ == Function::kFlash && !locked;
  const int ce = enabled ? l.ale : 1;
  const bool grounded = pins.Grounded(package_.pin[kMcs51Gnd]);
  // Testing arrayCe_ lets through the call that raises the enable, so the array sees its access
  // end. The initial values, enable 0 and supply -1, let the first call through as well.
  if (ce == 0 || arrayCe_ == 0 || vcc != arrayVcc_ || grounded != arrayGrounded_) {
    flash_->Inputs(FlashView(*this, pins, enabled));
    arrayCe_ = ce;
    arrayVcc_ = vcc;
    arrayGrounded_ = grounded;
  }
  if (ready) ModePulse(l);
  p37_ = l.p3[7];
}

// Follows one low pulse over several calls: the falling edge records function and time, later
// calls check that the pins hold, and the rising edge measures the width. Nothing is erased or
// locked before that edge.
void Msu2964::ModePulse(const Lines& l) {
  const int p37 = l.p3[7];
  const bool enabled = l.ale == 0 && l.psen == 1;
  if (!pulseLow_) {
    if (p37_ == 1 && p37 == 0 && enabled && (function_ == Function::kPreErase || function_ == Function::kLock)) {
      pulseLow_ = true;
      pulseFunction_ = function_;
      pulseSince_ = clock_.Now();
    }
    return;
  }
  if (function_ != pulseFunction_ || !enabled) {
    Violation("mode pins, ALE or PSEN changed during a pre-erase or lock pulse");
    pulseLow_ = false;
    return;
  }
  if (p37 == 0) return;
  pulseLow_ = false;
  const uint64_t width = clock_.Now() - pulseSince_;
  const bool erase = pulseFunction_ == Function::kPreErase;
  const uint64_t needed = erase ? kPreErasePulseNs : kLockPulseNs;
  // The minimum itself passes: a pre-erase of 500 us erases, while one of 450 us is reported and
  // changes nothing.
  if (width < needed) {
    Violation(std::string(erase ? "pre-erase" : "lock") + " pulse of " + Duration(width) + ", shorter than " +
              Duration(needed));
    return;
  }
  if (erase) {
    // Writes the memory directly, without a command sequence, so it also works while the lock
    // keeps the array deselected.
    flash_->memory.assign(flash_->memory.size(), 0xFF);
    locked = false;
  } else {
    locked = true;
  }
}

int Msu2964::Output(int pin) const {
  if (pin < 1 || pin >= int(flashPinOf_.size()) || flashPinOf_[size_t(pin)] == 0) return -1;
  const int fp = flashPinOf_[size_t(pin)];
  const int kind = FlashView::Kind(fp);
  if (kind < Mcs51Port(1, 0) || kind > Mcs51Port(1, 7)) return -1;  // the array drives its data lines only
  return flash_->Output(fp);
}
