// The serial programming engine's commands as a module sends them, raw, for
// tests of the engine and of the chips behind it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sim/sim_programmer.h"

// Raw commands as the engine takes them; no command straddles a packet.
class IspWire {
 public:
  explicit IspWire(SimProgrammer& sim) : sim_(sim) {}

  void Command(std::initializer_list<uint8_t> command) {
    const size_t room = 64 - bytes_.size() % 64;
    if (command.size() > room) bytes_.insert(bytes_.end(), room, 0x00);
    bytes_.insert(bytes_.end(), command);
  }
  void Port(int port, uint8_t value) { Command({uint8_t(0x10 + port), value}); }
  void Param(uint8_t p, uint8_t v) { Command({0x0E, p, v, 0x00}); }
  void Delay(int step) {
    for (int i = 1; i < step; ++i) Command({0x00});
  }

  // Speed step 0 shifts whole bytes with 0x66 (above model 2049); step 1 and
  // up clock bits with the engine's line commands, or the ports on older models.
  void Byte(uint8_t b) {
    if (step == 0 && !ports) {
      Command({0x66, b});
      return;
    }
    for (int k = 7; k >= 0; --k) {
      const bool bit = (b >> k) & 1;
      if (ports) {
        Port(5, bit ? 0x80 : 0x00);
      } else {
        Command({uint8_t(bit ? 0x65 : 0x64)});
      }
      Delay(step);
      ports ? Port(3, 0) : Command({0x63});
      Delay(step);
      ports ? Port(2, 0) : Command({0x62});
    }
  }
  void Instruction(uint8_t a, uint8_t b, uint8_t c, uint8_t d, bool capture = false) {
    Byte(a);
    Byte(b);
    Byte(c);
    Byte(d);
    if (capture) Command({0x01});
  }
  // Supply on with RESET high, RESET low, the chip's 20 ms.
  void Entry(int vccPin) {
    Port(5, 0x00);
    Port(2, 0x00);
    Port(0, 0x01);
    Param(0x15, uint8_t(vccPin));
    Port(0, 0x00);
    Command({0x1B});
    Command({0x1B});
  }
  // Sends everything and returns the captured bytes.
  std::vector<uint8_t> Reply(size_t captured) {
    Command({0x07});
    sim_.BulkOut(bytes_.data(), bytes_.size());
    bytes_.clear();
    std::vector<uint8_t> reply(64);
    reply.resize(sim_.BulkIn(reply.data(), reply.size()));
    reply.resize(captured);
    return reply;
  }

  int step = 0;
  bool ports = false;

 private:
  SimProgrammer& sim_;
  std::vector<uint8_t> bytes_;
};
