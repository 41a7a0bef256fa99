// Drives an 8-pin chip model directly: its pins, supply and time, and the two
// serial masters (I2C, SPI) the memory tests talk through.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "sim/chips/spi_chip.h"
#include "sim/sim_chip.h"
#include "sim/sim_programmer.h"

class FakePins : public SimChipPins {
 public:
  int Level(int pin) const override { return Valid(pin) ? level[pin] : 0; }
  int Millivolts(int pin) const override { return Valid(pin) ? mv[pin] : 0; }
  bool Grounded(int pin) const override { return Valid(pin) && ground[pin]; }
  uint64_t Now() const override { return now; }

  int level[9] = {};
  int mv[9] = {};
  bool ground[9] = {};
  uint64_t now = 0;

 private:
  static bool Valid(int pin) { return pin >= 1 && pin <= 8; }
};

// An 8-pin chip with VCC on pin 8 and ground on pin 4, unless it says otherwise.
struct Socket8 {
  explicit Socket8(SimChip& c, int vcc = 8, int gnd = 4) : chip(c), vccPin(vcc), gndPin(gnd) {}
  void Set(int pin, int level) {
    pins.level[pin] = level;
    Tell();
  }
  // Several pins in one socket update.
  void SetTogether(std::initializer_list<std::pair<int, int>> levels) {
    for (auto [pin, level] : levels) pins.level[pin] = level;
    Tell();
  }
  void Power(int mv, bool ground = true) {
    pins.mv[vccPin] = mv;
    pins.ground[gndPin] = ground;
    Tell();
  }
  void Wait(uint64_t ns) {
    pins.now += ns;
    chip.Advance(ns);
    Take();
    Tell();
  }
  SimChip& chip;
  int vccPin;
  int gndPin;
  FakePins pins;
  // The chip's broken rules, taken after every change and wait as the socket
  // takes them (without the chip's name, as many as the simulator keeps).
  std::vector<std::string> violations;

 private:
  void Tell() {
    chip.Inputs(pins);
    Take();
  }
  void Take() { KeepViolationsOf(chip, violations); }
};

// I2C master on SDA pin 5 and SCL pin 6; the wire is open drain.
struct I2cMaster {
  explicit I2cMaster(Socket8& s) : socket(s) {
    socket.pins.level[5] = socket.pins.level[6] = 1;
  }
  int Sda() const { return socket.chip.Output(5) == 0 ? 0 : socket.pins.level[5]; }
  void Start() {
    socket.Set(5, 1);
    socket.Set(6, 1);
    socket.Set(5, 0);
    socket.Set(6, 0);
  }
  void Stop() {
    socket.Set(5, 0);
    socket.Set(6, 1);
    socket.Set(5, 1);
  }
  void Clock() {
    socket.Set(6, 1);
    socket.Set(6, 0);
  }
  // Sends a byte; true when the chip acknowledged it.
  bool Send(uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
      socket.Set(5, byte >> bit & 1);
      Clock();
    }
    socket.Set(5, 1);
    socket.Set(6, 1);
    bool ack = Sda() == 0;
    socket.Set(6, 0);
    return ack;
  }
  uint8_t Receive(bool ack) {
    socket.Set(5, 1);
    uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
      socket.Set(6, 1);
      byte = uint8_t(byte << 1 | Sda());
      socket.Set(6, 0);
    }
    socket.Set(5, ack ? 0 : 1);
    Clock();
    socket.Set(5, 1);
    return byte;
  }
  Socket8& socket;
};

// SPI master in mode 0 on the chip's pin-out (25-series: CS# pin 1, SO pin 2,
// SI pin 5, SCK pin 6); WP#, HOLD# and RESET# high.
struct SpiMaster {
  explicit SpiMaster(Socket8& s, SpiPinout pinout = k25SeriesPinout) : socket(s), p(pinout) {
    for (int pin : {p.cs, p.wp, p.hold, p.reset}) {
      if (pin) socket.pins.level[pin] = 1;
    }
    socket.pins.level[p.sck] = 0;
  }
  // SO as the master sees it: -1 while the chip leaves it floating.
  int So() const { return socket.chip.Output(p.so); }
  uint8_t Transfer(uint8_t byte) {
    uint8_t in = 0;
    floated = false;
    for (int bit = 7; bit >= 0; --bit) {
      socket.Set(p.si, byte >> bit & 1);
      socket.Set(p.sck, 1);
      int so = So();
      floated |= so < 0;
      in = uint8_t(in << 1 | (so < 0 ? 1 : so));
      socket.Set(p.sck, 0);
    }
    return in;
  }
  // One instruction: the bytes out, then `in` bytes read back.
  std::vector<uint8_t> Command(std::initializer_list<uint8_t> out, size_t in = 0) {
    return Command(std::vector<uint8_t>(out), in);
  }
  std::vector<uint8_t> Command(const std::vector<uint8_t>& out, size_t in = 0) {
    socket.Set(p.cs, 0);
    for (uint8_t b : out) Transfer(b);
    std::vector<uint8_t> answer;
    bool anyFloat = false;
    for (size_t i = 0; i < in; ++i) {
      answer.push_back(Transfer(0x00));
      anyFloat |= floated;
    }
    floated = anyFloat;
    socket.Set(p.cs, 1);
    return answer;
  }
  uint8_t Status() { return Command({0x05}, 1)[0]; }
  Socket8& socket;
  SpiPinout p;
  bool floated = false;  // SO floated during the last transfer or answer
};

// Raw programmer commands for the end-to-end tests: the chip's pins driven
// one level at a time, its outputs latched into the reply.
struct CoreBits {
  std::vector<uint8_t> bytes;
  void High(int socketPin) { bytes.insert(bytes.end(), {0x08, uint8_t(socketPin)}); }
  void Low(int socketPin) { bytes.insert(bytes.end(), {0x09, uint8_t(socketPin)}); }
  void Drive(int socketPin, int level) { level ? High(socketPin) : Low(socketPin); }
  void Latch(int socketPin) { bytes.insert(bytes.end(), {0x17, uint8_t(socketPin)}); }
  void Param(uint8_t p, uint8_t v) { bytes.insert(bytes.end(), {0x0E, p, v, 0}); }
  // Sends everything and, when latches were queued, fetches their reply.
  std::vector<uint8_t> Send(SimProgrammer& sim, size_t latched = 0) {
    if (latched) bytes.push_back(0x07);
    sim.BulkOut(bytes.data(), bytes.size());
    bytes.clear();
    std::vector<uint8_t> reply(64);
    if (latched) reply.resize(sim.BulkIn(reply.data(), reply.size()));
    reply.resize(latched);
    return reply;
  }
};
