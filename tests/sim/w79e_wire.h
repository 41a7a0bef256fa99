// Drives the Winbond writer modes at the wire through the link, as the
// simulator's decoders and the chip model read it: the nibble and byte buses on
// control lines, and the in-circuit engine. The chip tests and the
// configuration tests share it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"

// Loads a configuration from its stand-in file.
inline void LoadW79eConfiguration(const std::string& name) {
  const std::string saved = ProgramFolder;
  ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  LoadFpgaBitstream(name + ".bit");
  ProgramFolder = saved;
}

// Control lines of a bus: key data / phase A, key clock / phase B, nibble half,
// strobe, program pulse, output enable; the data port and the sample command.
struct W79eLines {
  uint8_t a, b, half, strobe, pgm, oe;
  uint8_t port, sample;
  bool nibble;
};
constexpr W79eLines kW78e366Lines{2, 3, 4, 5, 6, 0, 0, 0x01, true};
constexpr W79eLines kW79e2051Lines{1, 2, 8, 3, 4, 7, 1, 0x02, true};
constexpr W79eLines kW79eByteLines{1, 2, 0, 3, 4, 7, 1, 0x02, false};

// The W79E225's reset and mode lines.
constexpr uint8_t kW79e225Reset = 6;
constexpr uint8_t kW79e225Mode[3] = {8, 9, 10};

class W79eBusWire {
 public:
  W79eBusWire(W79eLines lines, int vcc, int gnd, int vpp) : l_(lines), vcc_(vcc), gnd_(gnd), vpp_(vpp) {}

  // A 20-bit counter (W78E366): the address takes its fifth nibble.
  bool wide = false;

  static void Line(uint8_t line, bool high) { high ? SetControlLine(line) : ClearControlLine(line); }

  // Supply, then VPP on RST where the part takes it, then the key.
  void Enter(int vccMv = 5000) {
    Rest(vccMv);
    SetVccPin(vcc_);
    if (vpp_) SetVppPin(vpp_);
    for (uint8_t k : {0x55, 0xAA, 0x03}) Key(k);
    FlushCommands();
  }
  // The W79E225: mode lines high, RST low for a long wait, then high.
  void EnterByModePins(int vccMv = 5000, uint8_t resetWait = 0x1B) {
    Rest(vccMv);
    for (uint8_t m : kW79e225Mode) Line(m, true);
    Line(kW79e225Reset, true);
    SetVccPin(vcc_);
    Line(kW79e225Reset, false);
    PutCmd1(resetWait);
    Line(kW79e225Reset, true);
    for (uint8_t m : kW79e225Mode) Line(m, false);
    FlushCommands();
  }
  void Key(uint8_t k) {
    for (int bit = 7; bit >= 0; --bit) {
      Line(l_.a, !((k >> bit) & 1));
      Line(l_.b, false);
      Line(l_.b, true);
    }
  }
  void Off() {
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }

  void Address(uint32_t a) {
    if (l_.nibble) {
      Unit(1, 1, 1, a);
      Unit(1, 1, 0, a >> 4);
      Unit(0, 1, 1, a >> 8);
      Unit(0, 1, 0, a >> 12);
      if (wide) Unit(1, 0, 1, a >> 16);
    } else {
      Unit(1, 1, 0, a);
      Unit(0, 1, 0, a >> 8);
    }
  }
  // The command, then the data phase.
  void Command(uint8_t code) {
    Unit(1, 0, 0, code);
    Line(l_.a, false);
    Line(l_.b, false);
  }
  std::vector<uint8_t> Read(size_t count) {
    std::vector<uint8_t> bytes;
    const size_t perReply = l_.nibble ? 32 : 64;
    while (bytes.size() < count) {
      const size_t n = std::min(perReply, count - bytes.size());
      Line(l_.oe, false);
      for (size_t i = 0; i < n; ++i) {
        if (l_.nibble) {
          Line(l_.half, true);
          PutCmd1(l_.sample);
          Line(l_.half, false);
        }
        PutCmd1(l_.sample);
        Strobe();
      }
      Line(l_.oe, true);
      uint8_t reply[64];
      ReadReply64(reply);
      for (size_t i = 0; i < n; ++i) {
        bytes.push_back(l_.nibble ? uint8_t((reply[2 * i] & 0x0F) | reply[2 * i + 1] << 4) : reply[i]);
      }
    }
    return bytes;
  }
  // One program pulse per byte, as long as the wait `pulse` lasts.
  void Program(const std::vector<uint8_t>& bytes, uint8_t pulse = 0x1D) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const uint8_t b = bytes[i];
      if (l_.nibble) {
        Line(l_.half, true);
        WritePort(l_.port, b & 0x0F);
        Strobe();
        Line(l_.half, false);
        WritePort(l_.port, b >> 4);
      } else {
        WritePort(l_.port, b);
      }
      Line(l_.pgm, true);
      PutCmd1(pulse);
      Line(l_.pgm, false);
      Strobe();
      if (i % 64 == 63) FlushCommands();
    }
    FlushCommands();
  }
  void Erase(uint8_t pulse = 0x1C) {
    Command(0x06);
    Line(l_.pgm, true);
    PutCmd1(pulse);
    Line(l_.pgm, false);
    FlushCommands();
  }

 private:
  void Rest(int vccMv) {
    SetGndPin(gnd_);
    SetVccLevel(vccMv);
    SetVppLevel(10500);
    SetVccPin(0);
    for (uint8_t line : {l_.oe, l_.a, l_.b, l_.strobe}) Line(line, true);
    Line(l_.pgm, false);
    if (l_.nibble) Line(l_.half, true);
    FlushCommands();
  }
  void Strobe() {
    Line(l_.strobe, false);
    Line(l_.strobe, true);
  }
  void Unit(bool a, bool b, bool half, uint32_t value) {
    Line(l_.a, a);
    Line(l_.b, b);
    if (l_.nibble) Line(l_.half, half);
    WritePort(l_.port, uint8_t(l_.nibble ? value & 0x0F : value & 0xFF));
    Strobe();
  }

  W79eLines l_;
  int vcc_, gnd_, vpp_;
};

// The in-circuit engine: clock and one data line, VPP on RST.
class W79eIcpWire {
 public:
  W79eIcpWire(int vcc, int gnd, int vpp) : vcc_(vcc), gnd_(gnd), vpp_(vpp) {}

  void Enter(int vccMv = 5000) {
    if (gnd_) SetGndPin(gnd_);
    SetVccLevel(vccMv);
    SetVppLevel(10500);
    PutCmd2(0x4A, 8);
    PutCmd1(0x65);
    PutCmd1(0x63);
    SetVccPin(vcc_);
    SetVppPin(vpp_);
    FlushCommands();
    PutCmd1(0x1A);
    PutCmd2(0x66, 0x5A);
    PutCmd2(0x66, 0xA5);
    PutCmd1(0x19);
    FlushCommands();
  }
  void Off() {
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }
  void Frame(uint16_t address, uint8_t command) {
    PutCmd2(0x66, uint8_t(address >> 8));
    PutCmd2(0x66, uint8_t(address));
    for (int bit = 6; bit >= 0; --bit) PutCmd1((command >> bit) & 1 ? 0x61 : 0x60);
  }
  // Bytes of a run, each followed by its ninth clock (data low: go on).
  std::vector<uint8_t> Read(size_t count) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < count) {
      const size_t n = std::min<size_t>(64, count - bytes.size());
      for (size_t i = 0; i < n; ++i) {
        PutCmd2(0x66, 0xFF);
        PutCmd1(0x01);
        PutCmd1(0x60);
      }
      uint8_t reply[64];
      ReadReply64(reply);
      bytes.insert(bytes.end(), reply, reply + n);
    }
    return bytes;
  }
  // One byte without its ninth clock (the company code).
  uint8_t ReadOne() {
    PutCmd2(0x66, 0xFF);
    PutCmd1(0x01);
    uint8_t reply[64];
    ReadReply64(reply);
    return reply[0];
  }
  // Each byte, then its ninth clock held low for the wait `stroke`.
  void Write(const std::vector<uint8_t>& bytes, uint8_t stroke = 0x19) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      PutCmd2(0x66, bytes[i]);
      PutCmd1(0x64);
      PutCmd1(0x62);
      PutCmd1(stroke);
      PutCmd1(0x63);
      if (i % 16 == 15) FlushCommands();
    }
    FlushCommands();
  }
  void Erase() {
    Frame(0, 0x26);
    PutCmd2(0x66, 0xFF);
    PutCmd1(0x62);
    PutCmd1(0x1C);
    PutCmd1(0x63);
    FlushCommands();
  }

 private:
  int vcc_, gnd_, vpp_;
};
