// The high-voltage parallel wirings as an AVR in the socket sees them: lines
// from register 0x12, the data pins from port 0 or released to the chip, and
// captures of what the chip drives.
#include "sim/config_avr_parallel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/chip_catalogue.h"
#include "sim/chips/avr_parallel.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

enum Line { kDirection = 1, kOe, kWr, kBs1, kXa0, kXa1, kXtal1, kReset, kPagel, kBs2 };

// The line numbers of a wiring's signals.
struct HvLines {
  int oe, wr, bs1, xa0, xa1, xtal1, reset, pagel, bs2;
};
constexpr HvLines kStandardLines{kOe, kWr, kBs1, kXa0, kXa1, kXtal1, kReset, kPagel, kBs2};
// One line for BS1 and PAGEL, one for XA1 and BS2.
constexpr HvLines kTiny26Lines{7, 2, 5, 3, 4, 6, 8, 5, 4};
constexpr HvLines kTiny2313Lines{2, 3, 4, 5, 6, 7, 8, 4, 6};

class HvWire {
 public:
  explicit HvWire(SimProgrammer& sim, HvLines lines = kStandardLines) : sim_(sim), l_(lines) {}
  const HvLines& lines() const { return l_; }

  void Command(std::initializer_list<uint8_t> command) {
    const size_t room = 64 - bytes_.size() % 64;
    if (command.size() > room) bytes_.insert(bytes_.end(), room, 0x00);
    bytes_.insert(bytes_.end(), command);
  }
  void Param(uint8_t p, uint8_t v) { Command({0x0E, p, v, 0x00}); }
  void Line(int n, bool high) { Command({0x0A, 0x12, uint8_t(n | (high ? 0x80 : 0))}); }
  void Clock(uint8_t v) {
    Command({0x10, v});
    Line(l_.xtal1, true);
    Line(l_.xtal1, false);
  }
  void Load(int xa, int bs1, uint8_t v) {
    Command({0x34});
    Line(l_.xa0, xa & 1);
    Line(l_.xa1, xa >> 1);
    Line(l_.bs1, bs1);
    Clock(v);
  }
  // /OE low with BS1 set, the data pins captured, /OE high.
  void Capture(int bs1) {
    Line(kDirection, true);
    Line(l_.bs1, bs1);
    Line(l_.oe, false);
    Command({0x01});
    Line(l_.oe, true);
    Line(kDirection, false);
  }
  // Supplies set, lines at rest, VCC on, six XTAL1 pulses, 12 V on RESET.
  // Where PAGEL shares BS1's pin /WR is a prog-enable pin: at 0 until after 12 V.
  void Entry(int vcc, int gnd, int vpp) {
    const bool shared = l_.pagel == l_.bs1;
    Param(0x13, 50);
    Param(0x12, 120);
    Param(0x16, uint8_t(gnd));
    for (int n : {int(kDirection), l_.xa0, l_.xa1, l_.bs1, l_.bs2, l_.pagel, l_.xtal1, l_.reset}) Line(n, false);
    Line(l_.oe, true);
    Line(l_.wr, !shared);
    Param(0x15, uint8_t(vcc));
    Command({0x19});
    for (int i = 0; i < 6; ++i) {
      Line(l_.xtal1, true);
      Line(l_.xtal1, false);
    }
    Command({0x19});
    Param(0x14, uint8_t(vpp));
    Command({0x34});
    Line(l_.reset, true);
    Command({0x1B});
    Line(l_.wr, true);
  }
  // The three signature bytes captured.
  void Signature() {
    for (uint8_t i = 0; i < 3; ++i) {
      Load(2, 0, 0x08);
      Load(0, 0, i);
      Capture(0);
    }
  }
  // Both bytes of a flash word captured.
  void FlashWord(uint16_t word) {
    Load(2, 0, 0x02);
    Load(0, 0, uint8_t(word));
    Load(0, 1, uint8_t(word >> 8));
    Capture(0);
    Capture(1);
  }
  // VCC on and XTAL2 sampled with XTAL1 at 0, then at 1.
  void Probe(int vcc, int gnd) {
    Param(0x13, 50);
    Param(0x16, uint8_t(gnd));
    Param(0x15, uint8_t(vcc));
    for (bool xtal1 : {false, true}) {
      Command({0x34});
      Line(l_.xtal1, xtal1);
      Command({0x02});
    }
  }
  void Off() {
    Param(0x14, 0);
    Param(0x15, 0);
  }
  std::vector<uint8_t> Reply(size_t captured) {
    Command({0x07});
    sim_.BulkOut(bytes_.data(), bytes_.size());
    bytes_.clear();
    std::vector<uint8_t> reply(64);
    reply.resize(sim_.BulkIn(reply.data(), reply.size()));
    reply.resize(captured);
    return reply;
  }

 private:
  SimProgrammer& sim_;
  HvLines l_;
  std::vector<uint8_t> bytes_;
};

class AvrParallelWiringTest : public testing::Test {
 protected:
  void SetUp() override { ResetSimProgrammer(); }
  void TearDown() override { ResetSimProgrammer(); }

  // The wiring's own placement agrees with the socket for every pin it reaches.
  void ExpectPlacedAsTheWiring(const AvrParallel& chip, const char* configuration, int vcc, int gnd) {
    const std::vector<int> placed = AvrParallelPlacement(chip, *FindAvrParallelWiring(configuration), vcc, gnd);
    for (size_t k = 0; k < placed.size(); ++k) {
      if (placed[k]) { EXPECT_EQ(placed[k], sim.SocketPinOf(int(k + 1))) << "chip pin " << k + 1; }
    }
  }

  SimProgrammer& sim = TheSimProgrammer();
  HvWire wire{sim};
};

TEST_F(AvrParallelWiringTest, SignatureAndAWrittenWordReadThroughTheDip28Wiring) {
  sim.SetConfiguration(MakeSimConfiguration("atmega8dip28"));
  auto chip = std::make_shared<AvrParallel>(*FindAvrPart("ATmega8"));
  sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
  wire.Entry(13, 14, 7);
  wire.Signature();
  // One flash word into the page buffer and its page written.
  wire.Load(2, 0, 0x10);
  wire.Load(0, 0, 0x21);
  wire.Load(1, 0, 0xCD);
  wire.Load(1, 1, 0xAB);
  wire.Line(kBs1, true);
  wire.Line(kPagel, true);
  wire.Line(kPagel, false);
  wire.Load(0, 1, 0x00);
  wire.Line(kBs1, false);
  wire.Line(kWr, false);
  wire.Line(kWr, true);
  wire.Command({0x1B});  // the page write runs 4.5 ms
  wire.FlashWord(0x21);
  wire.Off();
  EXPECT_EQ(wire.Reply(5), (std::vector<uint8_t>{0x1E, 0x93, 0x07, 0xCD, 0xAB}));
  EXPECT_EQ(chip->core.flash[0x42], 0xCD);
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(AvrParallelWiringTest, EveryPlacementReachesTheChipsSignature) {
  enum Place { kDip, kTurned, kLqfp32, kPlcc44, kTqfp64 };
  const struct {
    const char* configuration;
    const char* part;
    Place place;
    int vcc, gnd, vpp;
  } cases[] = {
      {"atmega8dip28", "ATmega168", kDip, 13, 14, 7},     {"atmega8pin32", "ATmega8", kLqfp32, 12, 13, 5},
      {"at90s8515dip40", "ATmega8515", kDip, 40, 20, 9},  {"at90s8515plcc44", "ATmega8515", kPlcc44, 42, 20, 8},
      {"at90s8535dip40std", "ATmega16", kDip, 10, 11, 9}, {"at90s8535dip40", "ATmega32", kTurned, 30, 31, 29},
      {"at90s8535plcc44", "ATmega8535", kPlcc44, 42, 10, 8},
      {"at90s8515dip40", "ATmega162", kDip, 40, 20, 9},   {"at90s8515plcc44", "ATmega161", kPlcc44, 42, 20, 8},
      {"at90s8515plcc44", "ATmega162", kPlcc44, 42, 20, 8}, {"at90s8535dip40std", "ATmega163", kDip, 10, 11, 9},
      {"at90s8535dip40", "ATmega163", kTurned, 30, 31, 29},
      {"at90s8535dip40std", "ATmega128", kTqfp64, 10, 11, 9}, {"at90s8535dip40", "ATmega64", kTqfp64, 30, 31, 29},
      {"at90s8515dip40", "ATmega128", kTqfp64, 40, 20, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configuration);
    ResetSimProgrammer();
    sim.SetConfiguration(MakeSimConfiguration(c.configuration));
    auto chip = std::make_shared<AvrParallel>(*FindAvrPart(c.part));
    if (c.place == kLqfp32) {
      sim.InsertChipAt(chip, AvrLqfp32Placement(*chip));
    } else if (c.place == kPlcc44) {
      sim.InsertChipAt(chip, AvrPlcc44Placement(*chip));
    } else if (c.place == kTqfp64) {
      auto adapter = AvrTqfp64Adapter(chip, c.configuration);
      ASSERT_NE(adapter, nullptr);
      sim.InsertChip(adapter, 1);
    } else {
      sim.InsertChip(chip, StandardSocketRow(chip->PinCount()), 0, c.place == kTurned);
      ExpectPlacedAsTheWiring(*chip, c.configuration, c.vcc, c.gnd);
    }
    wire.Entry(c.vcc, c.gnd, c.vpp);
    wire.Signature();
    wire.Off();
    const auto& sig = chip->core.part().signature;
    EXPECT_EQ(wire.Reply(3), (std::vector<uint8_t>(sig.begin(), sig.end())));
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
  }
}

// The 20-pin wirings, where one line carries BS1 and PAGEL and one XA1 and
// BS2: signature, calibration byte 0 and a flash word written and read back.
TEST_F(AvrParallelWiringTest, TheSharedPinWiringsOfTheTwentyPinParts) {
  const struct {
    const char* configuration;
    const char* part;
    HvLines lines;
    bool turned;
    int vcc, gnd, vpp;
    int chipGnd;  // the ATtiny26 takes ground on AGND; its GND pin lies elsewhere
  } cases[] = {
      {"atiny26dip20std", "ATtiny26", kTiny26Lines, false, 15, 26, 20, 16},
      {"atiny26dip20", "ATtiny26L", kTiny26Lines, true, 25, 16, 30, 26},
      {"atiny2313dip20", "ATtiny2313", kTiny2313Lines, false, 30, 20, 11, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configuration);
    ResetSimProgrammer();
    sim.SetConfiguration(MakeSimConfiguration(c.configuration));
    auto chip = std::make_shared<AvrParallel>(*FindAvrPart(c.part));
    sim.InsertChip(chip, StandardSocketRow(20), 0, c.turned);
    ExpectPlacedAsTheWiring(*chip, c.configuration, c.vcc, c.chipGnd);
    HvWire hv(sim, c.lines);
    const HvLines& l = hv.lines();
    hv.Entry(c.vcc, c.gnd, c.vpp);
    hv.Signature();
    hv.Load(2, 0, 0x08);
    hv.Load(0, 0, 0);
    hv.Capture(1);
    // The word is latched when the shared BS1/PAGEL line falls after the high byte.
    hv.Load(2, 0, 0x10);
    hv.Load(0, 0, 0x05);
    hv.Load(1, 0, 0xCD);
    hv.Load(1, 1, 0xAB);
    hv.Line(l.pagel, false);
    hv.Load(0, 1, 0x00);
    hv.Line(l.bs1, false);
    hv.Line(l.wr, false);
    hv.Line(l.wr, true);
    hv.Command({0x1B});
    hv.FlashWord(0x05);
    hv.Off();
    const auto& sig = chip->core.part().signature;
    EXPECT_EQ(hv.Reply(6), (std::vector<uint8_t>{sig[0], sig[1], sig[2], chip->core.calibration[0], 0xCD, 0xAB}));
    EXPECT_EQ(chip->core.flash[0x0A], 0xCD);
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
  }
}

// The classic chips through the wirings that serve them: the XTAL2 probe, the
// signature, a flash word written byte by byte (BS choosing the byte at /WR),
// the fuse and lock byte at the BS level of the chip's sheet.
TEST_F(AvrParallelWiringTest, TheClassicChipsThroughTheirWirings) {
  enum Place { kDip, kTurned, kPlcc44 };
  const struct {
    const char* configuration;
    const char* part;
    Place place;
    int vcc, gnd, vpp;
    int fuseBs;
  } cases[] = {
      {"at90s8515dip40", "AT90S8515", kDip, 40, 20, 9, 1},    {"at90s8515plcc44", "AT90S4414", kPlcc44, 42, 20, 8, 1},
      {"at90s8535dip40std", "AT90S8535", kDip, 10, 11, 9, 1}, {"at90s8535dip40", "AT90S4434", kTurned, 30, 31, 29, 1},
      {"at90s8535plcc44", "AT90S8535", kPlcc44, 42, 10, 8, 1}, {"atmega8dip28", "AT90S2333", kDip, 13, 14, 7, 0},
      {"atmega8dip28", "AT90S4433", kDip, 13, 14, 7, 0},      {"atmega8dip28", "ATtiny28L", kDip, 13, 14, 7, 0},
      {"atmega8dip28", "ATmega8", kDip, 13, 14, 7, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.configuration) + " " + c.part);
    ResetSimProgrammer();
    sim.SetConfiguration(MakeSimConfiguration(c.configuration));
    const AvrPart* part = FindAvrClassicPart(c.part);
    auto chip = std::make_shared<AvrParallel>(part ? *part : *FindAvrPart(c.part));
    if (c.place == kPlcc44) {
      sim.InsertChipAt(chip, AvrPlcc44Placement(*chip));
    } else {
      sim.InsertChip(chip, StandardSocketRow(chip->PinCount()), 0, c.place == kTurned);
      ExpectPlacedAsTheWiring(*chip, c.configuration, c.vcc, c.gnd);
    }
    wire.Probe(c.vcc, c.gnd);
    wire.Entry(c.vcc, c.gnd, c.vpp);
    wire.Signature();
    if (c.fuseBs >= 0) {
      wire.Load(2, 0, 0x10);
      wire.Load(0, 0, 0x21);
      wire.Load(0, 1, 0x00);
      for (int bs : {0, 1}) {
        wire.Load(1, 0, bs ? 0xAB : 0xCD);
        wire.Line(kBs1, bs);
        wire.Line(kWr, false);
        wire.Line(kWr, true);
        wire.Command({0x1A});
      }
      wire.FlashWord(0x21);
      wire.Load(2, 0, 0x04);
      wire.Capture(c.fuseBs);
    }
    wire.Off();
    const auto& sig = chip->core.part().signature;
    std::vector<uint8_t> expected = {1, 0, sig[0], sig[1], sig[2]};
    if (c.fuseBs >= 0) {
      expected.insert(expected.end(), {0xCD, 0xAB, uint8_t(chip->core.fuses[0] | 0xC0)});
    }
    EXPECT_EQ(wire.Reply(expected.size()), expected);
    if (c.fuseBs >= 0) {
      EXPECT_EQ(chip->core.flash[0x43], 0xAB);
    }
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
  }
}

// No chip, or a chip without VCC, gives two equal probe samples.
TEST_F(AvrParallelWiringTest, TheProbeSeesNoOscillatorWithoutAPoweredChip) {
  for (bool insert : {false, true}) {
    SCOPED_TRACE(insert ? "unpowered chip" : "empty socket");
    ResetSimProgrammer();
    sim.SetConfiguration(MakeSimConfiguration("atmega8dip28"));
    if (insert) sim.InsertChip(std::make_shared<AvrParallel>(*FindAvrClassicPart("AT90S2333")), StandardSocketRow(28));
    wire.Probe(insert ? 0 : 13, 14);
    const std::vector<uint8_t> samples = wire.Reply(2);
    EXPECT_EQ(samples[0] & 1, samples[1] & 1);
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
  }
}

TEST_F(AvrParallelWiringTest, WhatAWiringDoesNotReachIsAnError) {
  const struct {
    const char* configuration;
    std::vector<uint8_t> command;
    std::string error;
  } cases[] = {
      {"atiny2313dip20", {0x0A, 0x12, 0x89}, "line 9 reaches no pin in atiny2313dip20"},
      {"atiny26dip21", {0x0A, 0x12, 0x04}, "line 4 reaches no pin in atiny26dip21"},
      {"atiny26dip20std", {0x0A, 0x12, 0x09}, "line 9 reaches no pin in atiny26dip20std"},
      {"atmega8pin32", {0x0A, 0x12, 0x0B}, "line 11 does not exist in atmega8pin32"},
      {"at90s8515dip40", {0x0A, 0x13, 0x01}, "register 0x13 reaches nothing in at90s8515dip40"},
      {"at90s8535dip40", {0x11, 0x01}, "port 1 reaches nothing in at90s8535dip40"},
      {"atiny2313dip20", {0x02}, "command 0x02 reaches no XTAL2 in atiny2313dip20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configuration);
    ResetSimProgrammer();
    sim.SetConfiguration(MakeSimConfiguration(c.configuration));
    std::vector<uint8_t> bytes = c.command;
    sim.BulkOut(bytes.data(), bytes.size());
    ASSERT_EQ(sim.errors.size(), 1u);
    EXPECT_EQ(sim.errors[0], c.error);
  }
}

// The contact check writes pin-test mode and the ground switches whatever is
// loaded: the core takes them, the AVR wirings pass them by.
TEST_F(AvrParallelWiringTest, TheProgrammersOwnRegistersPassTheAvrWirings) {
  for (const char* configuration : {"atmega8dip28", "at90s8515dip40", "Atiny13std"}) {
    SCOPED_TRACE(configuration);
    ResetSimProgrammer();
    sim.SetConfiguration(MakeSimConfiguration(configuration));
    const std::vector<uint8_t> testModeOn = {0x0A, 0x1B, 0xFF, 0x0A, 0x1D, 0x86};
    sim.BulkOut(testModeOn.data(), testModeOn.size());
    EXPECT_TRUE(sim.testMode);
    const std::vector<uint8_t> testModeOff = {0x0A, 0x1B, 0x00};
    sim.BulkOut(testModeOff.data(), testModeOff.size());
    EXPECT_FALSE(sim.testMode);
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
  }
}

}  // namespace
