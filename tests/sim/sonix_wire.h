// Drives the Sonix writer engines at the wire as the simulator reads them:
// the chip tests and the configuration tests share it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/sn8p1.h"
#include "sim/chips/sn8p2.h"
#include "sim/config_sn8p1.h"
#include "sim/config_sn8p2.h"
#include "support/sim_link.h"

// A comma follows the last pin too, so {3, 4} gives "3,4," and the next key can be appended
// directly; an empty list gives an empty text.
inline std::string SonixPinList(const std::vector<int>& pins) {
  std::string text;
  for (int pin : pins) text += std::to_string(pin) + ",";
  return text;
}

// The firmware-5 map texts of the configurations: the wiring the simulator decodes.
inline std::string Sn8p2MapText(const Sn8p2Wiring& w) {
  char text[160];
  std::snprintf(text, sizeof text, "f=9,bx=0,%d,%d,0,0,%d,dir13=%d,sdo=%d,", w.sdi, w.clk, w.sdo, w.sdo, w.sdo);
  // The supply pins go under gnd= and the ground pins under hi=. The keys and the field names run
  // opposite ways, and Sn8p1MapText pairs them the same way.
  std::string map = std::string(text) + "gnd=" + SonixPinList(w.supplyPins);
  if (!w.groundPins.empty()) map += "hi=" + SonixPinList(w.groundPins);
  return map;
}

inline std::string Sn8p1MapText(const Sn8p1Wiring& w) {
  std::string map = "f=0,y0=" + SonixPinList({w.data.begin(), w.data.end()}) + "bx=";
  for (int pin : w.lines) map += std::to_string(pin) + ",";
  return map + "gnd=" + std::to_string(w.vpp) + "," + std::to_string(w.vcc) + ",hi=" + std::to_string(w.gnd) + ",";
}

// Loads a configuration: its stand-in below firmware 5, its map from 5 on.
inline void LoadSonix(SimLinkScope& scope, const std::string& name, const std::string& map) {
  if (scope.sim.firmware[0] >= '5') {
    LoadPinMap(map);
    return;
  }
  const std::string saved = ProgramFolder;
  ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  // One stand-in carries no extension, as its writer row names it.
  LoadFpgaBitstream(name == "sn8p2722psxPin20" ? name : name + ".bit");
  ProgramFolder = saved;
}

// Where a writer row puts the supplies.
struct SonixSupplies {
  int vpp, vcc, gnd;
};

// The SN8P2 writer's streams.
class Sn8p2Wire {
 public:
  Sn8p2Wire(SonixSupplies supplies, bool bitBanged, bool inCircuit = false)
      : s_(supplies), bitBanged_(bitBanged), inCircuit_(inCircuit) {}

  // Has to come before Enter, which switches VCC and VPP on to their pins but sets no level.
  void Select() {
    SetGndPin(s_.gnd);
    SetVccLevel(5000);
    SetVppLevel(12000);
  }
  // Starts from VCC off, so each session is a fresh power-up: VCC, VPP, seven key pairs, then the
  // mode byte paired with 0x94. A caller's pairs replace only the seven key pairs and must have
  // seven rows.
  void Enter(uint8_t mode, const uint8_t (*pairs)[2] = nullptr) {
    SetControlLine(2);
    SetControlLine(3);
    SetControlLine(4);
    SetVccPin(0);
    for (int k = 0; k < 5; ++k) PutCmd1(0x1A);
    SetVccPin(s_.vcc);
    for (int k = 0; k < (inCircuit_ ? 504 : 4); ++k) PutCmd1(0x1A);
    SetVppPin(s_.vpp);
    for (int k = 0; k < 3; ++k) PutCmd1(0x1A);
    static const uint8_t kPairs[7][2] = {{0x69, 0x6A}, {0x96, 0x95}, {0x96, 0x95}, {0x69, 0x6A},
                                         {0x96, 0x95}, {0x69, 0x6A}, {0x69, 0x6A}};
    for (int k = 0; k < 7; ++k) Pair(pairs ? pairs[k][0] : kPairs[k][0], pairs ? pairs[k][1] : kPairs[k][1]);
    Pair(mode, 0x94);
    PutCmd1(0x1B);
  }
  void Off() {
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }
  void Byte(uint8_t b) {
    if (!bitBanged_) {
      PutCmd2(0x38, b);
      return;
    }
    for (int bit = 7; bit >= 0; --bit) {
      Data(1, (b >> bit) & 1);
      Clock();
    }
  }
  // Sends each bit twice, top nibble first, so 16 bits become four bytes: 0x12A5 goes out as 0x03,
  // 0x0C, 0xCC, 0x33, where 5 = 0101 becomes 00110011.
  void Word(uint16_t v) {
    for (int nibble = 3; nibble >= 0; --nibble) {
      uint8_t byte = 0;
      for (int bit = 3; bit >= 0; --bit) byte = uint8_t(byte << 2 | ((v >> (4 * nibble + bit)) & 1) * 3);
      Byte(byte);
    }
  }
  // The two identification bytes; 0xFF when no chip answered.
  std::vector<uint8_t> Id() {
    Enter(kSn8p2ReadMode);
    ClearControlLine(4);
    // Sixteen clocks pass for each byte latched by 0x01, two a bit, matching the doubled bits that
    // Word sends.
    for (int k = 0; k < 2; ++k) {
      Byte(0);
      Byte(0);
      PutCmd1(0x01);
    }
    ReadReply64(ReplyBuffer);
    Off();
    return {ReplyBuffer[0], ReplyBuffer[1]};
  }
  // Up to 32 words from `first`.
  std::vector<uint16_t> Read(uint32_t first, int count) {
    // One reply holds 64 bytes and each word latches two, which is where the limit of 32 comes
    // from. The address goes out again before each word.
    Enter(kSn8p2ReadMode);
    ClearControlLine(4);
    FlushCommands();
    for (int k = 0; k < 8; ++k) Byte(0);
    for (int k = 0; k < count; ++k) {
      Word(uint16_t(first + uint32_t(k)));
      for (int half = 0; half < 2; ++half) {
        Byte(0xFF);
        Byte(0xFF);
        PutCmd1(0x01);
      }
    }
    ReadReply64(ReplyBuffer);
    Off();
    std::vector<uint16_t> words;
    for (int k = 0; k < count; ++k) words.push_back(uint16_t(ReplyBuffer[2 * k] << 8 | ReplyBuffer[2 * k + 1]));
    return words;
  }
  void Write(uint32_t first, const std::vector<uint16_t>& words, int pulseWaits = 4) {
    Enter(kSn8p2ProgramMode);
    PutCmd1(0x1B);
    PutCmd1(0x1B);
    SetControlLine(5);
    SetControlLine(4);
    for (size_t k = 0; k < words.size(); ++k) {
      Word(uint16_t(first + k));
      Word(words[k]);
      ClearControlLine(5);
      for (int w = 0; w < pulseWaits; ++w) PutCmd1(0x19);
      SetControlLine(5);
    }
    Off();
  }

 private:
  // A 1 bit clears its line (logic 1), a 0 bit sets it.
  static void Data(int line, int bit) {
    if (bit) {
      ClearControlLine(uint8_t(line));
    } else {
      SetControlLine(uint8_t(line));
    }
  }
  static void Clock() {
    ClearControlLine(2);
    SetControlLine(2);
  }
  static void Pair(uint8_t a, uint8_t b) {
    for (int bit = 7; bit >= 0; --bit) {
      Data(1, (a >> bit) & 1);
      Data(5, (b >> bit) & 1);
      Clock();
    }
    PutCmd1(0x19);
  }

  SonixSupplies s_;
  bool bitBanged_;
  bool inCircuit_;
};

// The SN8P1 writer's streams; hls = the half-select form.
class Sn8p1Wire {
 public:
  Sn8p1Wire(SonixSupplies supplies, bool hls) : s_(supplies), hls_(hls) {}

  // Bit 7 gives the level and the rest the line number: High(9) writes 0x89, Low(9) writes 0x09.
  static void High(int n) { WritePort(2, uint8_t(n | 0x80)); }
  static void Low(int n) { WritePort(2, uint8_t(n)); }

  void Select() {
    SetGndPin(s_.gnd);
    SetVccLevel(5000);
    SetVppLevel(12500);
  }
  void Enter() {
    // Replaces the 5000 mV from Select before VCC is switched on, so the session runs at 4400 mV;
    // the ground and VPP level from Select still apply.
    SetVccLevel(4400);
    High(1), Low(1), High(9), High(8), High(7), High(5), High(3);
    SetVccPin(s_.vcc);
    for (int k = 0; k < 4; ++k) PutCmd1(0x1A);
    SetVppPin(s_.vpp);
    PutCmd1(0x1A);
    PutCmd1(0x1A);
    Low(5);
    FlushCommands();
  }
  void Off() {
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }
  // `count` words from word 0, in one session.
  std::vector<uint16_t> Read(uint32_t count) {
    Enter();
    High(1);
    std::vector<uint16_t> words;
    for (uint32_t done = 0; done < count;) {
      const uint32_t block = std::min<uint32_t>(32, count - done);
      for (uint32_t k = 0; k < block; ++k) {
        if (hls_) {
          Low(3), Low(8), PutCmd1(0x01), High(8), High(3), Low(8), PutCmd1(0x01), High(8), Low(7), High(7);
        } else {
          Low(8), PutCmd1(0x01), High(8), Low(7), High(7), Low(8), PutCmd1(0x01), High(8), Low(7), High(7);
        }
      }
      ReadReply64(ReplyBuffer);
      for (uint32_t k = 0; k < block; ++k) words.push_back(uint16_t(ReplyBuffer[2 * k + 1] << 8 | ReplyBuffer[2 * k]));
      done += block;
    }
    Off();
    return words;
  }
  // Starts at word 0 and sends no address, so reaching a later word means supplying the ones
  // before it.
  void Write(const std::vector<uint16_t>& words, int pulseWaits = 4) {
    Enter();
    Low(1);
    for (uint16_t w : words) {
      if (hls_) {
        WritePort(0, uint8_t(w)), Low(3), WritePort(0, uint8_t(w >> 8)), High(3);
        Pulse(pulseWaits);
      } else {
        WritePort(0, uint8_t(w));
        Pulse(pulseWaits);
        WritePort(0, uint8_t(w >> 8));
        Pulse(pulseWaits);
      }
      FlushCommands();
    }
    Off();
  }

 private:
  static void Pulse(int waits) {
    Low(9);
    for (int k = 0; k < waits; ++k) PutCmd1(0x19);
    High(9);
    Low(7);
    High(7);
  }

  SonixSupplies s_;
  bool hls_;
};

// Where the writer rows put a part's supplies: its placement, or the cable.
inline SonixSupplies Sn8p2Supplies(const Sn8p2Part& part, bool cable = false) {
  if (cable) return {kSn8p2CableRstPin, kSn8p2CableVddPin, 0};
  const std::vector<int> socket = Sn8p2SocketPins(part);
  const Sn8p2Pins& p = part.pins;
  // Package pins count from 1 and the vector from 0, so pin 14 is socket[13].
  return {socket[size_t(p.rst - 1)], socket[size_t(p.vdd - 1)], socket[size_t(p.vss - 1)]};
}

inline SonixSupplies Sn8p1Supplies(const Sn8p1Part& part) {
  const std::vector<int> socket = Sn8p1SocketPins(part);
  const Sn8p1Pins& p = part.pins;
  return {socket[size_t(p.vpp - 1)], socket[size_t(p.vdd - 1)], socket[size_t(p.vss - 1)]};
}

// Loads the part's configuration and puts it where its row does (or on the cable).
inline std::shared_ptr<Sn8p2Flash> SeatSn8p2(SimLinkScope& scope, const Sn8p2Part& part, bool cable = false) {
  const Sn8p2Wiring& w = *FindSn8p2Wiring(cable ? "sn8p2000isp" : part.configuration);
  LoadSonix(scope, w.name, Sn8p2MapText(w));
  auto chip = std::make_shared<Sn8p2Flash>(part);
  if (cable) {
    scope.sim.InsertChip(Sn8p2OnIspCable(chip), 1);
  } else {
    scope.sim.InsertChipAt(chip, Sn8p2SocketPins(part));
  }
  return chip;
}

inline std::shared_ptr<Sn8p1Otp> SeatSn8p1(SimLinkScope& scope, const Sn8p1Part& part, Sn8p1Interface kind) {
  const Sn8p1Wiring& w = *FindSn8p1Wiring(part.configuration);
  LoadSonix(scope, w.name, Sn8p1MapText(w));
  auto chip = std::make_shared<Sn8p1Otp>(part, kind);
  scope.sim.InsertChipAt(chip, Sn8p1SocketPins(part));
  return chip;
}

// The simulator's errors that contain `text`.
inline int SonixErrors(const SimProgrammer& sim, const std::string& text) {
  int n = 0;
  // Counts messages, not occurrences: one that holds the text twice adds 1.
  for (const std::string& e : sim.errors) n += e.find(text) != std::string::npos;
  return n;
}
