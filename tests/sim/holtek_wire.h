// Drives the Holtek nibble engine at the wire as the simulator reads it: the
// chip tests and the configuration tests share it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/holtek_otp.h"
#include "support/sim_link.h"

// The firmware-5 maps of the two configurations: the wiring the simulator decodes.
constexpr const char* kHoltekStdMap = "f=0,y0=6,5,4,3,bx=0,33,38,37,gnd=10,32,31,";
constexpr const char* kHoltek2Map = "f=0,y0=38,37,36,35,bx=0,3,4,11,gnd=10,8,12,";

struct HoltekSeat {
  const char* bitstream;  // without ".bit"
  int vpp, vcc, gnd;
};
constexpr HoltekSeat kHoltekStd = {"HoltekStd", 31, 32, 10};
constexpr HoltekSeat kHoltek2 = {"Holtek2", 12, 8, 10};

// Loads the configuration (its stand-in below firmware 5, its map from 5 on)
// and puts the part in the socket where the program places it.
inline std::shared_ptr<HoltekOtp> SeatHoltek(SimLinkScope& scope, const HoltekSeat& seat, const HoltekOtpPart& part) {
  if (scope.sim.firmware[0] >= '5') {
    LoadPinMap(std::string(seat.bitstream) == "HoltekStd" ? kHoltekStdMap : kHoltek2Map);
  } else {
    const std::string saved = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    LoadFpgaBitstream(std::string(seat.bitstream) + ".bit");
    ProgramFolder = saved;
  }
  auto chip = std::make_shared<HoltekOtp>(part);
  const SimSocketPlace place = SimChipPlace(*chip, scope.sim.model);
  scope.sim.InsertChip(chip, place.row, 0, place.turned);
  return chip;
}

class HoltekWire {
 public:
  HoltekWire(const HoltekSeat& seat, bool fiveNibbles = false) : seat_(seat), five_(fiveNibbles) {}

  // Program mode (direction high at the mode pin's rise) or identification.
  void Enter(bool program = true, int vppMv = 12500) {
    SetGndPin(seat_.gnd);
    SetVccLevel(5000);
    SetVppLevel(vppMv);
    ClearControlLine(2);
    SetControlLine(3);
    ClearControlLine(1);
    SetVccPin(seat_.vcc);
    PutCmd1(0x1B);
    SetVppPin(seat_.vpp);
    if (!program) ClearControlLine(3);
    SetControlLine(2);
    FlushCommands();
  }
  void Leave() {
    ClearControlLine(2);
    SetControlLine(3);
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }
  void Nibble(uint8_t value, int pulseWaits = 0) {
    WritePort(0, value);
    SetControlLine(1);
    PutCmd1(0x00);
    for (int k = 0; k < pulseWaits; ++k) PutCmd1(0x19);
    ClearControlLine(1);
  }
  void Address(int area, uint32_t word) {
    uint32_t value = word | uint32_t(area) << (five_ ? 18 : 14);
    for (int k = 0; k < (five_ ? 5 : 4); ++k, value >>= 4) Nibble(uint8_t(value & 0xF));
    FlushCommands();
  }
  // One word: four nibbles, the last held for the pulse, then read past.
  void Write(uint16_t word, int pulseWaits = 5) {
    for (int k = 0; k < 4; ++k) Nibble(uint8_t((word >> (4 * k)) & 0xF), k == 3 ? pulseWaits : 0);
    ClearControlLine(3);
    for (int k = 0; k < 4; ++k) Nibble(0);
    SetControlLine(3);
    FlushCommands();
  }
  // Up to 16 words from the counter on.
  std::vector<uint16_t> Read(int count) {
    ClearControlLine(3);
    for (int k = 0; k < 4 * count; ++k) {
      SetControlLine(1);
      PutCmd1(0x01);
      ClearControlLine(1);
    }
    SetControlLine(3);
    ReadReply64(ReplyBuffer);
    std::vector<uint16_t> words;
    for (int w = 0; w < count; ++w) {
      uint16_t value = 0;
      for (int k = 0; k < 4; ++k) value = uint16_t(value | (ReplyBuffer[4 * w + k] & 0xF) << (4 * k));
      words.push_back(value);
    }
    return words;
  }
  // Eight strobes in identification: the device code, lowest bit first.
  uint8_t Identify() {
    Enter(false);
    for (int k = 0; k < 8; ++k) {
      SetControlLine(1);
      PutCmd1(0x01);
      ClearControlLine(1);
    }
    ReadReply64(ReplyBuffer);
    Leave();
    uint8_t id = 0;
    for (int k = 0; k < 8; ++k) id = uint8_t(id | (ReplyBuffer[k] & 1) << k);
    return id;
  }
  // Words from `first` of an area in one program-mode session.
  std::vector<uint16_t> ReadArea(int area, uint32_t first, int count) {
    Enter();
    Address(area, first);
    std::vector<uint16_t> words = Read(count);
    Leave();
    return words;
  }
  void WriteArea(int area, uint32_t first, const std::vector<uint16_t>& words, int pulseWaits = 5) {
    Enter();
    Address(area, first);
    for (uint16_t w : words) Write(w, pulseWaits);
    Leave();
  }

 private:
  HoltekSeat seat_;
  bool five_;
};
