/*
 * Simulates a flash 8051 at its pins while a programmer drives its control lines. Inputs brings
 * the clock up to date, settles a finished page program, judges the supply, then decodes the
 * address, data and control byte. A changed control state goes to Control, which follows the
 * opening and closing sequences and starts loads, programs and erases. Refresh then works out the
 * byte that Output reports pin by pin. Loaded bytes wait in page_, move to programmed_ when the
 * page closes, and reach code only once the program time has passed.
 */
#include "sim/chips/pt280x.h"

#include <stdexcept>
#include <utility>

namespace {

constexpr uint32_t K = 1024;
constexpr uint32_t kPageBytes = 64;
constexpr uint64_t kPageProgramNs = 500'000;
constexpr uint64_t kEraseNs = 100'000'000;
constexpr int kVccMinMv = 4500;
constexpr int kVccMaxMv = 5500;
constexpr int kVccAbsMaxMv = 7000;

constexpr uint8_t kA16 = 0x40;       // C6
constexpr uint8_t kRead = 0xAF;
constexpr uint8_t kProgramIdle = 0xB1;
constexpr uint8_t kEraseIdle = 0xA1;
constexpr uint8_t kLoad = 0x15;
constexpr uint8_t kStrobe = 0x02;    // C1
constexpr uint8_t kErasing = 0x05;
// The opening runs C2 up, C7 down, C5 down from an idle state; the closing
// runs C7 up, C2 down, C5 up from the load state.
constexpr uint8_t kOpening[3] = {0x04, 0x80, 0x20};

// Rebuilds the state expected after a number of opening steps, so that one table serves both
// sequences. From 0xB1, steps 1 to 3 give 0xB5, 0x35 and 0x15; from 0xA1 they give 0xA5, 0x25 and
// 0x05.
uint8_t OpeningStep(uint8_t base, int step) {
  uint8_t s = base;
  for (int i = 0; i < step; ++i) s = i == 0 ? uint8_t(s | kOpening[0]) : uint8_t(s & ~kOpening[i]);
  return s;
}

constexpr uint8_t kClosing[3] = {0x95, 0x91, kProgramIdle};

}  // namespace

const std::vector<Pt280xPart>& Pt280xParts() {
  static const std::vector<Pt280xPart> parts = {{"PT2804", 64 * K}, {"PT2808", 128 * K}};
  return parts;
}

// Matches the exact spelling, case included. The pointer leads into a static list, so it stays
// valid after the call; an unknown name gives nullptr.
const Pt280xPart* FindPt280xPart(std::string_view name) {
  for (const Pt280xPart& part : Pt280xParts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

// Copies the part but keeps only a reference to the package, which must outlive the chip.
// signalOf_ inverts the package's signal-to-pin table, with -1 for a pin that carries no signal,
// so that Output can look up by pin.
Pt280x::Pt280x(const Pt280xPart& part, const Mcs51Package& package)
    : code(part.size, 0xFF), part_(part), package_(package) {
  if (part.size != 64 * K && part.size != 128 * K) throw std::invalid_argument(part.name + ": size");
  signalOf_.fill(-1);
  for (int s = 0; s < kMcs51Signals; ++s) {
    int pin = package_.pin[size_t(s)];
    if (pin >= 1 && pin < int(signalOf_.size())) signalOf_[size_t(pin)] = int8_t(s);
  }
}

void Pt280x::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Settle();
}

void Pt280x::Settle() {
  if (!programming_ || faults.neverReady || clock_.Now() < programEnd_) return;
  programming_ = false;
  // ANDing with the old cell keeps programming from setting bits: 0x3C over 0x0F leaves 0x0C.
  for (const auto& [a, value] : programmed_) code[a] = faults.Programmed(a, uint8_t(code[a] & value));
  programmed_.clear();
}

void Pt280x::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  // Settling before the supply check lets a page whose time has already run out survive a power
  // loss seen in this same call.
  Settle();
  const int vcc = pins.Millivolts(package_.pin[kMcs51Vcc]);
  if (vcc > kVccAbsMaxMv) {
    // vccNoted_ limits this to one report per excursion; it rearms once VCC is back at 7 V or
    // less.
    if (!vccNoted_) Violation("VCC at " + std::to_string(vcc) + " mV, above its absolute maximum rating");
    vccNoted_ = true;
  } else {
    vccNoted_ = false;
  }
  const bool powered = vcc >= kVccMinMv && vcc <= kVccMaxMv && pins.Grounded(package_.pin[kMcs51Gnd]);
  if (!powered) {
    if (powered_) {
      Stop("power lost");
      if (programming_) Violation("power lost while a page was being programmed");
      programming_ = false;
      programmed_.clear();
    }
    powered_ = working_ = false;
    // Forgetting C0 makes a line still high at power-up count as a fresh rise.
    c0_ = 0;
    Refresh();
    return;
  }
  powered_ = true;

  uint8_t control = 0;
  for (int bit = 0; bit < 8; ++bit) control = uint8_t(control | (Level(pins, Mcs51Port(3, bit)) & 1) << bit);
  address_ = 0;
  for (int bit = 0; bit < 8; ++bit) {
    address_ |= uint32_t(Level(pins, Mcs51Port(1, bit)) & 1) << bit;
    address_ |= uint32_t(Level(pins, Mcs51Port(2, bit)) & 1) << (8 + bit);
  }
  if (part_.size > 64 * K && (control & kA16)) address_ |= 0x10000;
  p0_ = 0;
  for (int bit = 0; bit < 8; ++bit) p0_ = uint8_t(p0_ | (Level(pins, Mcs51Port(0, bit)) & 1) << bit);

  const int c0 = control & 1;
  // With C6 masked out, A16 can change in the middle of a sequence without looking like a control
  // step.
  const uint8_t state = uint8_t(control & ~kA16);
  if (c0 && !c0_) {
    working_ = true;
    state_ = state;
    // Rising C0 in an idle state already counts as the start of a sequence, so the next expected
    // state is opening step 1.
    step_ = state == kProgramIdle || state == kEraseIdle ? 1 : 0;
    base_ = state;
  } else if (!c0 && working_) {
    Stop("C0 fell");
    working_ = false;
  } else if (working_ && state != state_) {
    Control(state);
  }
  c0_ = c0;
  Refresh();
}

void Pt280x::Control(uint8_t state) {
  const uint8_t was = state_;
  state_ = state;
  if (loading_) {
    if (was == kLoad && state == (kLoad | kStrobe)) {
      Load();
      return;
    }
    if (was == (kLoad | kStrobe) && state == kLoad) return;
    // Each closing step must come straight from the one before: 0x15 to 0x95, 0x95 to 0x91, 0x91
    // to 0xB1. A page without bytes closes without starting a program.
    if (step_ < 3 && was == (step_ == 0 ? kLoad : kClosing[step_ - 1]) && state == kClosing[step_]) {
      if (++step_ < 3) return;
      loading_ = false;
      if (!page_.empty()) {
        programming_ = true;
        programEnd_ = clock_.Now() + kPageProgramNs;
        programmed_ = std::move(page_);
        page_.clear();
      }
      base_ = kProgramIdle;
      // The closing state is also the program idle state, so another page can open directly from
      // here.
      step_ = 1;
      return;
    }
    // Control goes on after this, because the state that broke off the page may itself be an idle
    // state that starts a new sequence.
    Stop("the page was left without its closing sequence");
  }
  if (erasing_) {
    Stop("");
  }
  if (state == kProgramIdle || state == kEraseIdle) {
    base_ = state;
    step_ = 1;
    return;
  }
  // step_ numbers the opening step awaited next, so it passes 3 only when the third has matched. A
  // state out of turn drops it to 0, and the sequence must restart from an idle state.
  if (step_ >= 1 && state == OpeningStep(base_, step_)) {
    if (++step_ <= 3) return;
    step_ = 0;
    if (base_ == kProgramIdle) {
      if (programming_) {
        Violation("a page opened while the last one is being programmed: that one is lost");
        programming_ = false;
        programmed_.clear();
      }
      loading_ = true;
      page_.clear();
    } else {
      erasing_ = true;
      eraseSince_ = clock_.Now();
    }
    return;
  }
  step_ = 0;
}

void Pt280x::Load() {
  if (address_ >= code.size()) {
    Violation("byte loaded at " + Hex(address_, 5) + ", past the array");
    return;
  }
  // The first byte loaded fixes the page: after 0x0047, only 0x0040 to 0x007F are accepted.
  if (!page_.empty() && page_.front().first / kPageBytes != address_ / kPageBytes) {
    Violation("byte at " + Hex(address_, 5) + " loaded into the page at " +
              Hex(page_.front().first / kPageBytes * kPageBytes, 5));
    return;
  }
  // A second load at the same address replaces the first, so the last value is the one programmed.
  for (auto& [a, value] : page_) {
    if (a == address_) {
      value = p0_;
      return;
    }
  }
  page_.emplace_back(address_, p0_);
}

// Ends a page load or an erase that the lines or the supply leave.
void Pt280x::Stop(const char* why) {
  if (loading_) {
    if (!page_.empty()) {
      Violation(std::string("page at ") + Hex(page_.front().first / kPageBytes * kPageBytes, 5) +
                " lost: " + why);
    }
    loading_ = false;
    page_.clear();
  }
  if (erasing_) {
    erasing_ = false;
    // An erase is judged only when it ends; until then the array keeps its contents, and a hold
    // that is too short leaves them untouched.
    const uint64_t held = clock_.Now() - eraseSince_;
    if (faults.neverReady) return;
    if (held < kEraseNs) {
      Violation("erase ended after " + Duration(held) + ", shorter than " + Duration(kEraseNs));
      return;
    }
    code.assign(code.size(), 0xFF);
    faults.ApplyStuck(code, 0, uint32_t(code.size()));
  }
  step_ = 0;
}

void Pt280x::Refresh() {
  driving_ = powered_ && working_ && state_ == kRead && !erasing_;
  if (driving_) out_ = faults.Read(address_, address_ < code.size() ? code[address_] : 0xFF);
}

int Pt280x::Output(int pin) const {
  if (!driving_ || pin < 1 || pin >= int(signalOf_.size())) return -1;
  const int s = signalOf_[size_t(pin)];
  // Signals 0 to 7 are taken as the data bits, signal s carrying bit s of out_. Other pins give
  // -1, not driven.
  return s >= 0 && s < 8 ? (out_ >> s) & 1 : -1;
}
