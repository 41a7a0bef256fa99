/*
 * Puts the parallel-mode 8051 commands on simulated socket pins and turns pin levels into reply
 * bytes. Mcs51Bus does this for the address and data ports. Mcs51Configuration wraps it for one
 * wiring and adds the control ports, its Sm59 subclass adds a burst of key clocks, and
 * Vtm2003BothWirings shares the socket between a bus and the memory configuration. The bus
 * remembers the port mode it last applied, so its operations, the pause excepted, first catch up
 * with the programmer's current mode and only then touch or read pins.
 */
#include "sim/config_mcs51.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "sim/adapter_mcs51.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/config_vtm2003.h"

namespace {

constexpr uint8_t kDataPort = 0x21;
constexpr uint8_t kLatchDataPort = 0x22;
constexpr uint8_t kCaptureAddressPort = 0x01;
constexpr uint8_t kPause = 0x18;
constexpr uint64_t kPauseNs = 50'000;
constexpr int kDriveMode = 15;
// Port modes 0 and 1 make port 0's pins a data bus of their own: driven by
// port 0 in mode 0, released for the chip in mode 1; the data port is the
// address port then, driven in both.
constexpr int kPortDriveMode = 0;
constexpr int kPortReleaseMode = 1;
constexpr size_t kBlockBytes = 256;
// The bitstream's bus cycle: each of its own commands and each port write
// lasts this long, as the memory bus of "vtm2003" does.
constexpr uint64_t kBusCommandNs = 10'000;

// The socket pin of a signal: its DIP40 place, or on the adapter the first
// wire that carries it (P0.6 on pin 40).
int SocketPin(Mcs51Signal s, bool adapter) {
  return adapter ? Mcs51AdapterPins(s).at(0) : Mcs51Dip40().pin[s];
}

// The zero initialisation matters: without controlPort the high-address and control arrays stay 0,
// which PortWritten and Mcs51PinMap take to mean that the ports are not wired.
Mcs51Wiring WiringOf(bool adapter, bool controlPort) {
  Mcs51Wiring w{};
  for (int bit = 0; bit < 8; ++bit) {
    w.addressPins[bit] = SocketPin(Mcs51Port(1, bit), adapter);
    w.dataPins[bit] = SocketPin(Mcs51Port(0, bit), adapter);
    if (controlPort) {
      w.highAddressPins[bit] = SocketPin(Mcs51Port(2, bit), adapter);
      w.controlPins[bit] = SocketPin(Mcs51Port(3, bit), adapter);
    }
  }
  w.gnd = SocketPin(kMcs51Gnd, adapter);
  w.vcc = SocketPin(kMcs51Vcc, adapter);
  return w;
}

std::string Hex(uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

// The address and data ports of one wiring.
class Mcs51Bus {
 public:
  // Only a reference is kept, so the wiring must outlive the bus; the function-local statics
  // behind Mcs51SocketWiring and its siblings do.
  explicit Mcs51Bus(const Mcs51Wiring& wiring) : wiring_(wiring) {}

  static bool Knows(uint8_t command) {
    return command == kDataPort || command == kLatchDataPort || command == kCaptureAddressPort || command == kPause;
  }
  // Length 0 marks a byte that is not a command of this bus. 0x21 counts its value byte as well,
  // the others stand alone.
  static size_t CommandLength(uint8_t command) { return command == kDataPort ? 2 : Knows(command) ? 1 : 0; }

  void Execute(SimProgrammer& p, const uint8_t* b) {
    // The pause returns before Follow, so it does not put a pending port mode change on the pins.
    if (b[0] == kPause) {
      p.Trace("pause");
      p.Advance(kPauseNs);
      return;
    }
    bool changed = Follow(p);
    if (b[0] == kDataPort) {
      // The byte is kept even while the port is released, and Follow puts it out later: 0x21 0x5A
      // in mode 7 changes no level, but the next switch to mode 15 drives 0x5A.
      data_ = b[1];
      p.Trace("data port " + Hex(data_));
      if (DataDriven()) {
        Drive(p, wiring_.dataPins, data_);
        changed = true;
      }
      // One call covers both the mode change and the new byte, so the old byte that Follow may
      // just have driven is not announced in between.
      if (changed) p.PinsChanged();
    } else {
      // A release has to be announced before the levels are sampled, otherwise the reply could
      // hold what was on the pins under the previous mode.
      if (changed) p.PinsChanged();
      const bool address = b[0] == kCaptureAddressPort;
      p.Trace(address ? "capture address port" : "latch data port");
      p.Latch(Levels(p, address ? wiring_.addressPins : wiring_.dataPins));
    }
    p.Advance(kBusCommandNs);
  }

  void AddressPortWritten(SimProgrammer& p, uint8_t value) {
    // Follow's result can be dropped because PinsChanged is called below in any case. In mode 1
    // the value stays off the pins; Follow drives the address port from p.ports[0] once the mode
    // leaves 1.
    Follow(p);
    if (mode_ != kPortReleaseMode) Drive(p, wiring_.addressPins, value);
    p.PinsChanged();
    p.Advance(kBusCommandNs);
  }

  // Only catches up with the port mode; unlike the command paths it does not call p.PinsChanged
  // after a change.
  void PinsChanged(SimProgrammer& p) { Follow(p); }

  // Samples first and steps afterwards, so the first byte belongs to the address already on the
  // pins. The 8-bit address wraps: from 0xFE the samples are taken at 0xFE, 0xFF, 0x00 and so on
  // to 0xFD, and the 256th step drives 0xFE again. No simulated time is added here.
  void BlockRead(SimProgrammer& p) {
    if (Follow(p)) p.PinsChanged();
    p.Trace("block read 256");
    std::vector<uint8_t> block(kBlockBytes);
    // The address the pins show, whatever last drove them.
    uint8_t address = 0;
    // A released pin has driven at -1 and so counts as a 0 bit.
    for (int bit = 0; bit < 8; ++bit)
      address = uint8_t(address | (p.pins[wiring_.addressPins[bit]].driven == 1) << bit);
    for (uint8_t& byte : block) {
      byte = Levels(p, wiring_.dataPins);
      // The port's stored value moves along with the pins, so that a later return from mode 1,
      // which drives p.ports[0], brings back the address reached here.
      p.ports[0] = ++address;
      Drive(p, wiring_.addressPins, address);
      p.PinsChanged();
    }
    p.QueueIn(std::move(block));
  }

 private:
  // Mode 1 belongs here because it releases the address port only. Modes other than 0, 1 and 15,
  // such as 7, release the data port.
  bool DataDriven() const { return mode_ == kDriveMode || mode_ == kPortDriveMode || mode_ == kPortReleaseMode; }

  // Both ports follow the port mode; true when their pins changed.
  bool Follow(SimProgrammer& p) {
    // mode_ starts at -1, which is no port mode, so the first call gets past this test and sets
    // the pins up.
    if (p.portMode == mode_) return false;
    // Has to be read before mode_ is overwritten, as it decides below whether the address port is
    // driven again.
    const bool wasReleased = mode_ == kPortReleaseMode;
    mode_ = p.portMode;
    if (DataDriven()) {
      Drive(p, wiring_.dataPins, data_);
    } else {
      for (int pin : wiring_.dataPins) p.pins[pin].driven = -1;
    }
    // The address pins change only on entering or leaving mode 1. A switch such as 15 to 7 leaves
    // the address standing while the data port turns round.
    if (mode_ == kPortReleaseMode) {
      for (int pin : wiring_.addressPins) p.pins[pin].driven = -1;
    } else if (wasReleased) {
      Drive(p, wiring_.addressPins, p.ports[0]);
    }
    return true;
  }

  static void Drive(SimProgrammer& p, const int (&pins)[8], uint8_t value) {
    for (int bit = 0; bit < 8; ++bit) p.pins[pins[bit]].driven = int8_t((value >> bit) & 1);
  }

  static uint8_t Levels(const SimProgrammer& p, const int (&pins)[8]) {
    uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) byte = uint8_t(byte | (p.PinLevel(pins[bit]) & 1) << bit);
    return byte;
  }

  const Mcs51Wiring& wiring_;
  uint8_t data_ = 0xFF;
  int mode_ = -1;
};

class Mcs51Configuration : public SimConfiguration {
 public:
  Mcs51Configuration(std::string name, const Mcs51Wiring& wiring)
      : name_(std::move(name)), wiring_(wiring), bus_(wiring) {}

  std::string Name() const override { return name_; }
  size_t CommandLength(const uint8_t* b, size_t) const override { return Mcs51Bus::CommandLength(b[0]); }
  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override { bus_.Execute(p, b); }
  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    if (port == 0) {
      bus_.AddressPortWritten(p, value);
      return;
    }
    // Ports 1 and 2 reach pins only on the control-port wiring.
    const int* pins = port == 1 ? wiring_.highAddressPins : port == 2 ? wiring_.controlPins : nullptr;
    // Testing the first pin is enough, since WiringOf fills these arrays completely or not at all.
    // A write to an unwired port returns here without using bus time.
    if (!pins || pins[0] == 0) return;
    for (int bit = 0; bit < 8; ++bit) p.pins[pins[bit]].driven = int8_t((value >> bit) & 1);
    p.PinsChanged();
    p.Advance(kBusCommandNs);
  }
  void PinsChanged(SimProgrammer& p) override { bus_.PinsChanged(p); }
  bool Reply256(SimProgrammer& p) override {
    bus_.BlockRead(p);
    return true;
  }

 private:
  std::string name_;
  const Mcs51Wiring& wiring_;
  Mcs51Bus bus_;
};

// "vtm2003sm59": the DIP40 bus, and the key opener of its bitstream. Port 5
// written 1 (from 0) sends eleven clocks on pin 1, ending high, where the
// SyncMOS key is clocked; the data line is pin 3, driven by pin commands. The
// programmer's own function of firmware 5 and later has no such opener: the
// modules clock pin 1 themselves there, and port 5 is not a command.
class Vtm2003Sm59Configuration : public Mcs51Configuration {
 public:
  Vtm2003Sm59Configuration() : Mcs51Configuration("vtm2003sm59", Mcs51SocketWiring()) {}

  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    if (port != kKeyOpenerPort) {
      Mcs51Configuration::PortWritten(p, port, value);
      return;
    }
    if (!p.firmware.empty() && p.firmware[0] >= '5') {
      p.errors.push_back("port 5 under firmware " + p.firmware + ", whose own function has no key opener");
      return;
    }
    const bool high = value & 1;
    // Only a rise of bit 0 starts the burst: writing 1 twice sends it once, and a 0 is needed
    // before the next. Eleven clocks of two 1 us halves take 22 us. Pin 1 is also P1.0 of the
    // DIP40, so it stays high afterwards until something drives the address port again.
    if (high && !opener_) {
      p.Trace("key opener: 11 clocks on pin " + std::to_string(kKeyClockPin));
      for (int i = 0; i < kOpenerClocks; ++i) {
        for (int8_t level : {int8_t(0), int8_t(1)}) {
          p.pins[kKeyClockPin].driven = level;
          p.PinsChanged();
          p.Advance(kOpenerHalfClockNs);
        }
      }
    }
    opener_ = high;
  }

 private:
  static constexpr int kKeyOpenerPort = 5;
  static constexpr int kKeyClockPin = 1;
  static constexpr int kOpenerClocks = 11;
  static constexpr uint64_t kOpenerHalfClockNs = 1'000;
  bool opener_ = false;
};

// The memory wiring and the DIP40 8051 wiring in one configuration.
class Vtm2003BothWirings : public SimConfiguration {
 public:
  std::string Name() const override { return memory_->Name(); }

  size_t CommandLength(const uint8_t* b, size_t available) const override {
    // The bus is asked first, so a byte that both sides know goes to it. Execute makes the same
    // test, which keeps the length and the side that runs the command in agreement.
    if (Mcs51Bus::Knows(b[0])) return Mcs51Bus::CommandLength(b[0]);
    return memory_->CommandLength(b, available);
  }
  void Execute(SimProgrammer& p, const uint8_t* b, size_t length) override {
    if (Mcs51Bus::Knows(b[0])) {
      // Ownership moves with each command, the pause included, and decides which side PinsChanged
      // is passed to.
      owner_ = Owner::kMcs51;
      mcs51_.Execute(p, b);
    } else {
      owner_ = Owner::kMemory;
      memory_->Execute(p, b, length);
    }
  }
  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    // Port 0 always means the 8051 address port here; the other ports go to the memory wiring and
    // hand it the pins.
    if (port == 0) {
      owner_ = Owner::kMcs51;
      mcs51_.AddressPortWritten(p, value);
    } else {
      owner_ = Owner::kMemory;
      memory_->PortWritten(p, port, value);
    }
  }
  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    memory_->RegisterWritten(p, reg, value);
  }
  void PinsChanged(SimProgrammer& p) override {
    // Until the first command, port write or block read the owner is kNone, and a mode change
    // moves no pins on either side.
    if (owner_ == Owner::kMemory) memory_->PinsChanged(p);
    if (owner_ == Owner::kMcs51) mcs51_.PinsChanged(p);
  }
  // Time goes to the memory side whoever owns the pins, as the bus keeps no timing state of its
  // own.
  void TimePassed(SimProgrammer& p, uint64_t ns) override { memory_->TimePassed(p, ns); }
  uint64_t FillByteNs() const override { return memory_->FillByteNs(); }
  bool Reply256(SimProgrammer& p) override {
    owner_ = Owner::kMcs51;
    mcs51_.BlockRead(p);
    return true;
  }

 private:
  enum class Owner { kNone, kMemory, kMcs51 };
  std::unique_ptr<SimConfiguration> memory_ = MakeVtm2003Configuration();
  Mcs51Bus mcs51_{Mcs51SocketWiring()};
  Owner owner_ = Owner::kNone;
};

}  // namespace

// This and the three wirings below are built on first use and last until the program ends, which
// the references held by the configurations rely on.
const Mcs51Wiring& Mcs51SocketWiring() {
  static const Mcs51Wiring wiring = WiringOf(false, false);
  return wiring;
}

const Mcs51Wiring& Mcs51AdapterWiring() {
  static const Mcs51Wiring wiring = WiringOf(true, false);
  return wiring;
}

const Mcs51Wiring& ControlPortSocketWiring() {
  static const Mcs51Wiring wiring = WiringOf(false, true);
  return wiring;
}

const Mcs51Wiring& ControlPortAdapterWiring() {
  static const Mcs51Wiring wiring = WiringOf(true, true);
  return wiring;
}

std::unique_ptr<SimConfiguration> MakeP51Dip40Configuration() {
  return std::make_unique<Mcs51Configuration>("p51dip40", Mcs51SocketWiring());
}

std::unique_ptr<SimConfiguration> MakeVtm2003At51Plcc44Configuration() {
  return std::make_unique<Mcs51Configuration>("vtm2003at51plcc44", Mcs51AdapterWiring());
}

std::unique_ptr<SimConfiguration> MakeP51Plcc44Configuration() {
  return std::make_unique<Mcs51Configuration>("p51plcc44", Mcs51AdapterWiring());
}

std::unique_ptr<SimConfiguration> MakeVtm2003Sm59Configuration() {
  return std::make_unique<Vtm2003Sm59Configuration>();
}

std::unique_ptr<SimConfiguration> MakeVtm2003BothWiringsConfiguration() {
  return std::make_unique<Vtm2003BothWirings>();
}

std::unique_ptr<SimConfiguration> MakeTp2804Configuration() {
  return std::make_unique<Mcs51Configuration>("tp2804", ControlPortSocketWiring());
}

std::unique_ptr<SimConfiguration> MakeTp2804P44Configuration() {
  return std::make_unique<Mcs51Configuration>("tp2804p44", ControlPortAdapterWiring());
}

namespace {

// Rows y0..y3: the data port, then ports 0, 1 and 2 where they reach pins;
// the input rows repeat them.
SimPinMap Mcs51PinMap(const Mcs51Wiring& w) {
  SimPinMap map = EmptySimPinMap(0);
  for (size_t bit = 0; bit < 8; ++bit) {
    map.out[0][bit] = map.in[0][bit] = uint8_t(w.dataPins[bit]);
    map.out[1][bit] = map.in[1][bit] = uint8_t(w.addressPins[bit]);
    // controlPins[0] answers for ports 1 and 2 together, because WiringOf sets both or neither.
    // Otherwise rows y2 and y3 stay as EmptySimPinMap made them.
    if (w.controlPins[0] != 0) {
      map.out[2][bit] = map.in[2][bit] = uint8_t(w.highAddressPins[bit]);
      map.out[3][bit] = map.in[3][bit] = uint8_t(w.controlPins[bit]);
    }
  }
  SetPins(map.low, {w.gnd, w.vcc});
  return map;
}

}  // namespace

SimPinMap Mcs51SocketPinMap() { return Mcs51PinMap(Mcs51SocketWiring()); }

// Pins 1 and 3 end up in the map twice, as P1.0 and P1.2 in row y1 and as the key's clock and
// data.
SimPinMap Vtm2003Sm59PinMap() {
  SimPinMap map = Mcs51SocketPinMap();
  map.sck = 1;
  map.sdi = 3;
  return map;
}

SimPinMap Mcs51AdapterPinMap() { return Mcs51PinMap(Mcs51AdapterWiring()); }

SimPinMap Tp2804PinMap() { return Mcs51PinMap(ControlPortSocketWiring()); }

SimPinMap Tp2804P44PinMap() { return Mcs51PinMap(ControlPortAdapterWiring()); }
