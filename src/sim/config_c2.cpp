/*
 * Clocks the two-wire C2 link of a C8051F and seats the part in the socket behind a 40-pin
 * carrier. C2Engine turns commands into edges on C2CK and gathers the level of C2D at each strobe
 * in one shift register, which a separate command sends as the reply. On the other side C2Carrier
 * translates between socket pins and the part's own pins, in both directions. Engine and carrier
 * refer to a C2Wiring without copying it, so the wiring must outlive them; entries of the static
 * table do.
 */
#include "sim/config_c2.h"
#include "sim/sim_text.h"

#include "sim/config_i2c24c.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace {

constexpr uint8_t kLatch = 0x02;
constexpr uint8_t kStrobeLow = 0x60;
constexpr uint8_t kStrobeHigh = 0x61;
constexpr uint8_t kResetBegin = 0x62;
constexpr uint8_t kResetEnd = 0x63;
constexpr uint8_t kRest = 0x64;
constexpr uint8_t kWaitField = 0x67;

constexpr int kCarrierPins = 40;

// Simulated time moves on in strobes and in the two reset commands; latching and going to rest
// take none.
class C2Engine : public SimConfiguration {
 public:
  explicit C2Engine(const C2Wiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override {
    switch (b[0]) {
      case kLatch: case kStrobeLow: case kStrobeHigh: case kResetBegin: case kResetEnd: case kRest: case kWaitField:
        return 1;
      default:
        return 0;
    }
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    switch (b[0]) {
      case kStrobeLow:
      case kStrobeHigh:
        Strobe(p, b[0] == kStrobeHigh);
        return;
      case kWaitField:
        WaitField(p);
        return;
      case kLatch:
        p.Trace("c2 read " + Hex2(samples_));
        // Latching does not clear the register, so a second latch without strobes in between
        // returns the same byte.
        p.Latch(samples_);
        return;
      case kResetBegin:
        p.Trace("c2 C2CK low");
        p.DrivePin(w_.c2ck, 0);
        p.Advance(kC2ResetPulseNs);
        return;
      case kResetEnd:
        p.Trace("c2 C2CK high");
        p.DrivePin(w_.c2ck, 1);
        p.Advance(kC2HoldNs);
        return;
      case kRest:
        p.Trace("c2 rest");
        // This is needed after strobes that pulled C2D low, since a strobe leaves the data line as
        // it set it.
        p.DrivePin(w_.c2d, -1);
        p.DrivePin(w_.c2ck, 1);
        return;
      default:
        return;
    }
  }

 private:
  // One strobe; returns the sample taken before its falling edge.
  int Strobe(SimProgrammer& p, bool release) {
    // The data line is set before the sample, so a strobe that pulls low also shifts a sample in
    // and pushes older ones out.
    p.DrivePin(w_.c2d, release ? -1 : 0);
    const int sample = p.PinLevel(w_.c2d);
    // New samples enter at bit 7 and move down, so eight strobes replace the whole byte: a 1
    // followed by seven 0s ends as 0x01. Latching after fewer strobes leaves earlier samples in
    // the low bits.
    samples_ = uint8_t(samples_ >> 1 | sample << 7);
    p.DrivePin(w_.c2ck, 0);
    p.Advance(kC2StrobeHalfNs);
    p.DrivePin(w_.c2ck, 1);
    p.Advance(kC2StrobeHalfNs);
    return sample;
  }

  void WaitField(SimProgrammer& p) {
    // Each strobe lasts 2 x 250 ns, so the wait ends after 500 us at the latest. Giving up is only
    // traced, not added to the errors. The 1 that ends the wait stays in samples_ until eight
    // further strobes have pushed it out.
    for (int n = 1; n <= kC2WaitStrobes; ++n) {
      if (Strobe(p, true) == 1) {
        p.Trace("c2 wait " + std::to_string(n));
        return;
      }
    }
    p.Trace("c2 wait gave up");
  }

  // A reference, not a copy: a temporary wiring passed to the constructor would leave it dangling.
  const C2Wiring& w_;
  uint8_t samples_ = 0;
};

// The part's four pins as the carrier leaves them.
class CarrierView : public SimChipPins {
 public:
  CarrierView(const SimChipPins& socket, const C2Wiring& w, bool cable, int ownMv)
      : socket_(socket), w_(w), cable_(cable), ownMv_(ownMv) {}
  int Level(int pin) const override {
    if (pin == kC2ckPin) return socket_.Level(w_.c2ck);
    if (pin == kC2dPin) return socket_.Level(w_.c2d);
    // VDD reads as high on any voltage above 0, so a board with its own supply shows 1 even when
    // the socket gives none.
    if (pin == kC2VddPin) return Millivolts(pin) > 0 ? 1 : 0;
    return 0;
  }
  int Millivolts(int pin) const override {
    // The board's own supply, when there is one, hides whatever the socket puts on VDD.
    if (pin == kC2VddPin) return ownMv_ > 0 ? ownMv_ : socket_.Millivolts(w_.vdd);
    if (pin == kC2ckPin) return socket_.Millivolts(w_.c2ck);
    if (pin == kC2dPin) return socket_.Millivolts(w_.c2d);
    return 0;
  }
  bool Grounded(int pin) const override {
    // The cable is tested first because its wiring has 0 for ground, which is no socket pin to ask
    // about.
    if (pin == kC2GndPin) return cable_ || socket_.Grounded(w_.gnd);
    if (pin == kC2ckPin) return socket_.Grounded(w_.c2ck);
    if (pin == kC2dPin) return socket_.Grounded(w_.c2d);
    return false;
  }
  uint64_t Now() const override { return socket_.Now(); }

 private:
  const SimChipPins& socket_;
  const C2Wiring& w_;
  bool cable_;
  int ownMv_;
};

class C2Carrier : public SimChip {
 public:
  C2Carrier(std::shared_ptr<C8051fC2> chip, const C2Wiring& wiring, int ownMv)
      : chip_(std::move(chip)), w_(wiring), cable_(std::string(wiring.name) == kC2CableConfiguration), ownMv_(ownMv) {}

  std::string Name() const override { return chip_->Name(); }
  int PinCount() const override { return kCarrierPins; }
  // The view is a temporary that ends with this call, so the chip has to read its levels during
  // Inputs and must not keep a reference.
  void Inputs(const SimChipPins& socket) override { chip_->Inputs(CarrierView(socket, w_, cable_, ownMv_)); }
  // C2D is the one pin the part can drive; -1 leaves the others undriven.
  int Output(int pin) const override { return pin == w_.c2d ? chip_->Output(kC2dPin) : -1; }
  void Advance(uint64_t ns) override { chip_->Advance(ns); }
  void TakeViolations(std::vector<std::string>& into) override { chip_->TakeViolations(into); }
  SimSupplyWindow SupplyWindow() const override {
    // With its own supply the part asks nothing of the socket, so an empty window is returned.
    // Otherwise the chip's limits are kept and only the pin is changed, from the part's numbering
    // to the socket's.
    if (ownMv_ > 0) return {};
    SimSupplyWindow window = chip_->SupplyWindow();
    window.pin = w_.vdd;
    return window;
  }

 private:
  std::shared_ptr<C8051fC2> chip_;
  const C2Wiring& w_;
  bool cable_;
  int ownMv_;
};

}  // namespace

const std::vector<C2Wiring>& C2Wirings() {
  // The cable is the one the serial configurations use: its connector pins 1,
  // 9 and 4 on the socket pins at89s52isp gives SCK, MOSI and VCC; ground is
  // the board's. In the socket, each package's adapter brings out the part's VDD and GND
  // (the module rows' VCC and GND pins) and C2CK and C2D (the other two pins
  // of the rows' contact lists, C2CK the lower).
  static const std::vector<C2Wiring> wirings = {
      {kC2CableConfiguration, kC2CableC2ckPin, kC2CableC2dPin, kC2CableVddPin, 0},
      {"C8051c2Pin32", 17, 18, 14, 11},
      {"C8051c2Pin28", 19, 20, 16, 13},
      {"C8051f41x28pin", 9, 11, 16, 13},
      {"C8051f41x32pin", 10, 35, 15, 14},
      {"C8051f52x10pin", 16, 25, 19, 18},
      {"C8051f53xDip20", 13, 27, 16, 15},
      {"C8051f920_24pin", 17, 18, 14, 13},
      {"C8051f920_32pin", 14, 15, 11, 10},
      {"C8051f340pin48", 10, 11, 21, 20},
      {"C8051f360pin48", 15, 16, 12, 9},
      {"C8051f361pin32", 13, 14, 12, 11},
      {"C8051f350pin32", 19, 20, 29, 30},
  };
  return wirings;
}

const C2Wiring* FindC2Wiring(const std::string& name) {
  // Both sides are lowered, so "c8051F2isp" style differences in case do not matter, only the
  // letters and digits themselves.
  const std::string wanted = Lower(name);
  for (const C2Wiring& wiring : C2Wirings()) {
    if (Lower(wiring.name) == wanted) return &wiring;
  }
  return nullptr;
}

std::unique_ptr<SimConfiguration> MakeC2Configuration(const C2Wiring& wiring) {
  return std::make_unique<C2Engine>(wiring);
}

std::shared_ptr<SimChip> C8051fOn(std::shared_ptr<C8051fC2> chip, const std::string& configuration, int ownSupplyMv) {
  const C2Wiring* wiring = FindC2Wiring(configuration);
  // An unknown configuration gives nullptr, and as the chip was passed by value the caller's
  // moved-in pointer ends here.
  if (!wiring) return nullptr;
  return std::make_shared<C2Carrier>(std::move(chip), *wiring, ownSupplyMv);
}

void PlaceC8051f(SimProgrammer& programmer, std::shared_ptr<C8051fC2> chip, const std::string& configuration,
                 int ownSupplyMv) {
  // Without a carrier the socket is left as it was, with no error raised.
  if (std::shared_ptr<SimChip> carrier = C8051fOn(std::move(chip), configuration, ownSupplyMv)) {
    programmer.InsertChip(std::move(carrier), 1);
  }
}

std::string C2SocketConfiguration(const std::string& part) {
  // The second names must match entries of C2Wirings for the lookup that follows to succeed:
  // C8051F340 gives C8051f340pin48, which puts C2CK on socket pin 10. Unlike FindC2Wiring, the
  // part name is compared with its case.
  static const std::pair<const char*, const char*> packages[] = {
      {"C8051F320", "C8051c2Pin32"},    {"C8051F321", "C8051c2Pin28"},    {"C8051F410", "C8051f41x32pin"},
      {"C8051F411", "C8051f41x28pin"},  {"C8051F520", "C8051f52x10pin"},  {"C8051F530", "C8051f53xDip20"},
      {"C8051F920", "C8051f920_32pin"}, {"C8051F921", "C8051f920_24pin"}, {"C8051F340", "C8051f340pin48"},
      {"C8051F360", "C8051f360pin48"},  {"C8051F361", "C8051f361pin32"},  {"C8051F350", "C8051f350pin32"},
  };
  for (const auto& [name, configuration] : packages) {
    if (part == name) return configuration;
  }
  return "";
}

SimPinMap C2PinMap(const C2Wiring& wiring) {
  SimPinMap map = EmptySimPinMap(kTwoWireFunction);
  map.sck = uint8_t(wiring.c2ck);
  // C2D carries both directions on one wire, so input and output name the same pin.
  map.sdi = map.sdo = uint8_t(wiring.c2d);
  // A ground of 0 means the board's own, and must not be listed as if it were a pin.
  if (wiring.gnd != 0) {
    SetPins(map.low, {wiring.vdd, wiring.gnd});
  } else {
    SetPins(map.low, {wiring.vdd});
  }
  return map;
}
