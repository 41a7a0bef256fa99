// Drives the simulator's two-wire configurations through the link: start and
// stop conditions, byte frames with their ninth clock, reads. The chip tests
// and the configuration tests share it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"

inline void LoadTwoWireConfiguration(const std::string& name) {
  const std::string saved = ProgramFolder;
  ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  LoadFpgaBitstream(name + ".bit");
  ProgramFolder = saved;
}

struct TwoWireHost {
  int vcc, gnd;  // gnd 0: the board's own ground

  // Both lines high, VCC on, the drivers on.
  void PowerUp(int vccMv = 5000) {
    if (gnd) SetGndPin(gnd);
    SetVccLevel(vccMv);
    WritePort(0, 0);
    PutCmd1(0x65);
    PutCmd1(0x63);
    SetVccPin(vcc);
    WritePort(0, 1);
    WritePort(0, 2);
    FlushCommands();
  }
  void Off() {
    WritePort(0, 0);
    SetVccPin(0);
    FlushCommands();
  }
  static void Start() {
    PutCmd1(0x64);
    PutCmd1(0x62);
  }
  static void Stop() {
    PutCmd1(0x64);
    PutCmd1(0x63);
    PutCmd1(0x65);
  }
  // A byte we send; the ninth clock released (the chip acknowledges) or held low.
  static void Send(uint8_t b, bool holdNinthLow = false) {
    PutCmd2(0x66, b);
    PutCmd1(holdNinthLow ? 0x60 : 0x61);
  }
  // A byte and the chip's acknowledge of it: true when it pulled the line low.
  static bool Acked(uint8_t b) {
    Send(b);
    PutCmd1(0x02);
    uint8_t reply[64];
    ReadReply64(reply);
    return (reply[0] & 1) == 0;
  }
  // A frame of bytes; true when the chip acknowledged every one.
  static bool Frame(const std::vector<uint8_t>& bytes) {
    Start();
    bool all = true;
    for (uint8_t b : bytes) all = Acked(b) && all;
    Stop();
    FlushCommands();
    return all;
  }
  // count bytes the chip sends, each acknowledged by us but the last.
  static std::vector<uint8_t> Receive(size_t count) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < count) {
      const size_t n = std::min<size_t>(64, count - bytes.size());
      for (size_t i = 0; i < n; ++i) {
        PutCmd2(0x66, 0xFF);
        PutCmd1(bytes.size() + i + 1 == count ? 0x61 : 0x60);
        PutCmd1(0x01);
      }
      uint8_t reply[64];
      ReadReply64(reply);
      bytes.insert(bytes.end(), reply, reply + n);
    }
    return bytes;
  }
};
