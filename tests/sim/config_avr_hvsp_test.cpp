// The high-voltage serial wirings as an 8-pin AVR in the socket sees them:
// frames from ports 0 and 1 started by line 5, SDO captured by 0x02, and the
// chip's entry rules measured on the simulated wire.
#include "sim/config_avr_hvsp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/pin_map.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/avr_hvsp.h"
#include "sim/sim_configurations.h"
#include "support/isp_wire.h"

namespace {

constexpr int kFrameLine = 5;
constexpr int kResetLine = 4;

// The engine's raw commands (IspWire's packets and reply) with the frames and
// the data sheets' instruction sequences on top.
class HvspWire : public IspWire {
 public:
  using IspWire::IspWire;

  void Line(int n, bool high) { Command({0x0A, 0x12, uint8_t(n | (high ? 0x80 : 0))}); }
  void Frame(uint8_t data, uint8_t instr) {
    Line(kFrameLine, false);
    Port(0, instr);
    Port(1, data);
    Line(kFrameLine, true);
    Line(kFrameLine, false);
  }
  void Capture() { Command({0x02}); }
  void Wait(uint8_t w, int n = 1) {
    for (int i = 0; i < n; ++i) Command({w});
  }
  // Lines and ports at 0, VCC on, `settle` 10 us waits, 12 V on /RESET, the
  // first-instruction wait.
  void Entry(const AvrHvspWiring& w, int settle, uint8_t vcc = 50) {
    PowerOn(w, vcc);
    HighVoltage(w, settle);
  }
  void PowerOn(const AvrHvspWiring& w, uint8_t vcc) {
    Param(0x13, vcc);
    Param(0x12, 120);
    Param(0x16, uint8_t(w.gnd));
    Line(kFrameLine, false);
    Line(kResetLine, false);
    Port(0, 0x00);
    Port(1, 0x00);
    Param(0x15, uint8_t(w.vcc));
  }
  void HighVoltage(const AvrHvspWiring& w, int settle) {
    Wait(0x1D, settle);
    Param(0x14, uint8_t(w.reset));
    Wait(0x1A);
  }
  void Off() {
    Param(0x14, 0);
    Param(0x15, 0);
  }

  // The data sheets' instruction sequences, each followed by the longest
  // published delay of its kind among these chips.
  // A fuse (0x40) or lock (0x20) byte written with the /WR instruction `wr`.
  void WriteConfig(uint8_t command, uint8_t data, uint8_t wr = 0x64) {
    Frame(command, 0x4C);
    Frame(data, 0x2C);
    Frame(0, wr);
    Frame(0, uint8_t(wr | 0x08));
    Wait(0x1A, 9);
  }
  // Fuse or lock bytes read with the /OE instruction `oe`.
  void ReadConfig(uint8_t oe) {
    Frame(0x04, 0x4C);
    Frame(0, oe);
    Frame(0, uint8_t(oe | 0x04));
    Capture();
  }
  void ReadSignature(uint8_t n) {
    Frame(0x08, 0x4C);
    Frame(n, 0x0C);
    Frame(0, 0x68);
    Frame(0, 0x6C);
    Capture();
  }
  void ChipErase() {
    Frame(0x80, 0x4C);
    Frame(0, 0x64);
    Frame(0, 0x6C);
    Wait(0x1B, 2);
  }
  void ReadFlashWord(uint16_t w) {
    Frame(0x02, 0x4C);
    Frame(uint8_t(w >> 8), 0x1C);
    Frame(uint8_t(w), 0x0C);
    Frame(0, 0x68);
    Frame(0, 0x6C);
    Capture();
    Frame(0, 0x78);
    Frame(0, 0x7C);
    Capture();
  }
  void WriteFlashWordByteWise(uint16_t w, uint16_t v) {
    Frame(0x10, 0x4C);
    Frame(uint8_t(w >> 8), 0x1C);
    Frame(uint8_t(w), 0x0C);
    Frame(uint8_t(v), 0x2C);
    Frame(0, 0x64);
    Frame(0, 0x6C);
    Wait(0x1A, 9);
    Frame(uint8_t(v >> 8), 0x3C);
    Frame(0, 0x74);
    Frame(0, 0x7C);
    Wait(0x1A, 9);
  }
  // Words loaded into the page buffer, then the page written.
  void WriteFlashPage(uint16_t first, const std::vector<uint16_t>& words) {
    Frame(0x10, 0x4C);
    for (size_t i = 0; i < words.size(); ++i) {
      Frame(uint8_t(first + i), 0x0C);
      Frame(uint8_t(words[i]), 0x2C);
      Frame(uint8_t(words[i] >> 8), 0x3C);
      Frame(0, 0x7D);
      Frame(0, 0x7C);
    }
    Frame(uint8_t(first >> 8), 0x1C);
    Frame(0, 0x64);
    Frame(0, 0x6C);
    Wait(0x1A, 5);
  }
  void WriteEepromByte(uint8_t e, uint8_t b, bool paged) {
    Frame(0x11, 0x4C);
    Frame(e, 0x0C);
    Frame(b, 0x2C);
    if (paged) {
      Frame(0, 0x6D);
      Frame(0, 0x6C);
    }
    Frame(0, 0x64);
    Frame(0, 0x6C);
    Wait(0x1A, 10);
  }
  void ReadEeprom(uint8_t e) {
    Frame(0x03, 0x4C);
    Frame(e, 0x0C);
    Frame(0, 0x68);
    Frame(0, 0x6C);
    Capture();
  }

};

class AvrHvspWiringTest : public testing::Test {
 protected:
  void SetUp() override { ResetSimProgrammer(); }
  void TearDown() override { ResetSimProgrammer(); }

  std::shared_ptr<AvrHvsp> Insert(const char* wiring, const char* part) {
    w = FindAvrHvspWiring(wiring);
    sim.SetConfiguration(MakeSimConfiguration(wiring));
    auto chip = std::make_shared<AvrHvsp>(*FindAvrPart(part));
    sim.InsertChip(chip, w->row);
    return chip;
  }

  SimProgrammer& sim = TheSimProgrammer();
  HvspWire wire{sim};
  const AvrHvspWiring* w = nullptr;
};

struct RoundTrip {
  const char* wiring;
  const char* part;
  int settle;  // 10 us waits between VCC and 12 V
  uint8_t sig1, sig2;
};

// Signature, erase, flash and EEPROM written and read back, and a planted
// stuck bit read at its address.
TEST_F(AvrHvspWiringTest, EachChipIsWrittenAndReadBackThroughItsWiring) {
  const RoundTrip cases[] = {
      {"Atiny12", "AT90S2323", 0, 0x91, 0x02},  {"Atiny12std", "AT90S2343", 0, 0x91, 0x03},
      {"Atiny12", "ATtiny11", 0, 0x90, 0x04},   {"Atiny12std", "ATtiny12", 0, 0x90, 0x05},
      {"Atiny15", "ATtiny15", 0, 0x90, 0x06},   {"Atiny15std", "ATtiny15", 0, 0x90, 0x06},
      {"Atiny13std", "ATtiny13", 3, 0x90, 0x07}, {"Atiny12", "ATtiny25", 3, 0x91, 0x08},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(std::string(c.wiring) + " " + c.part);
    SetUp();
    auto chip = Insert(c.wiring, c.part);
    const bool paged = chip->core.part().flashPageWords > 1;
    const bool eeprom = chip->core.part().eepromBytes > 0;
    chip->core.flash[3] = 0x00;  // erased below
    chip->core.flashFaults.stuck.push_back({6, 0x01, 0x00});
    wire.Entry(*w, c.settle);
    for (uint8_t n = 0; n < 3; ++n) wire.ReadSignature(n);
    EXPECT_EQ(wire.Reply(3), (std::vector<uint8_t>{0x1E, c.sig1, c.sig2}));
    wire.ChipErase();
    const std::vector<uint16_t> words = {0x1234, 0xABCD, 0xFFFF, 0x5AA5};
    if (paged) {
      wire.WriteFlashPage(0, words);
    } else {
      for (uint16_t i = 0; i < words.size(); ++i) wire.WriteFlashWordByteWise(i, words[i]);
    }
    if (eeprom) {
      wire.WriteEepromByte(5, 0x3C, paged);
      wire.WriteEepromByte(6, 0xC3, paged);
    }
    for (uint16_t i = 0; i < 5; ++i) wire.ReadFlashWord(i);
    if (eeprom) wire.ReadEeprom(5);
    if (eeprom) wire.ReadEeprom(6);
    const std::vector<uint8_t> reply = wire.Reply(eeprom ? 12 : 10);
    // Word 3 = 0x5AA5: its low byte at 6 keeps bit 0 at 0.
    std::vector<uint8_t> want = {0x34, 0x12, 0xCD, 0xAB, 0xFF, 0xFF, 0xA4, 0x5A, 0xFF, 0xFF};
    if (eeprom) want.insert(want.end(), {0x3C, 0xC3});
    EXPECT_EQ(reply, want);
    EXPECT_EQ(chip->core.flash[6], 0xA4);
    wire.Off();
    wire.Reply(0);
    EXPECT_TRUE(sim.errors.empty()) << testing::PrintToString(sim.errors);
  }
}

struct EntryCase {
  const char* what;
  const char* wiring;
  const char* part;
  int settle;
  uint8_t vcc;       // VCC level in 100 mV
  bool sdiHigh;      // a prog-enable pin left at 1
  bool hvFirst;      // 12 V routed before VCC
  const char* rule;  // the violation expected, "" for a good entry
};

// The entry rules of both generations, measured on the wire; a refused chip
// answers nothing (SDO floats: the pull-up reads 0xFF).
TEST_F(AvrHvspWiringTest, EntryRulesDecideWhetherTheChipListens) {
  const EntryCase cases[] = {
      {"older part, 12 V at once", "Atiny12", "ATtiny12", 0, 50, false, false, ""},
      {"newer part, 30 us", "Atiny13std", "ATtiny13", 3, 50, false, false, ""},
      {"newer part, 12 V at once", "Atiny13std", "ATtiny13", 0, 50, false, false, "before the 20 us"},
      {"newer part, 70 us", "Atiny12", "ATtiny25", 7, 50, false, false, "past 60 us"},
      {"ATtiny25 at 3.3 V", "Atiny12", "ATtiny25", 3, 33, false, false, "outside 4.5 to 5.5 V"},
      {"SDI at 1", "Atiny12", "AT90S2323", 0, 50, true, false, "prog-enable pins not all at 0"},
      {"12 V before VCC", "Atiny15", "ATtiny15", 0, 50, false, true, "12 V on RESET without VCC"},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    auto chip = Insert(c.wiring, c.part);
    if (c.hvFirst) {
      wire.Param(0x12, 120);
      wire.Param(0x14, uint8_t(w->reset));
    }
    wire.PowerOn(*w, c.vcc);
    if (c.sdiHigh) {
      wire.Reply(0);
      sim.pins[w->sdi].driven = 1;  // a stuck driver: the engine holds SDI at 0
      sim.PinsChanged();
    }
    wire.HighVoltage(*w, c.settle);
    wire.ReadSignature(0);
    const std::vector<uint8_t> reply = wire.Reply(1);
    std::string all;
    for (const std::string& e : sim.errors) all += e + "\n";
    if (*c.rule) {
      EXPECT_NE(all.find(c.rule), std::string::npos) << all;
      EXPECT_FALSE(chip->Programming());
    } else {
      EXPECT_TRUE(sim.errors.empty()) << all;
      EXPECT_EQ(reply, std::vector<uint8_t>{0x1E});
    }
  }
}

// SDO is low while a write cycle runs; an instruction inside the cycle is
// ignored and reported; an idle frame is not.
TEST_F(AvrHvspWiringTest, SdoShowsTheWriteCycleAndInstructionsInsideItAreRefused) {
  auto chip = Insert("Atiny12", "AT90S2323");
  wire.Entry(*w, 0);
  wire.Frame(0x80, 0x4C);
  wire.Capture();  // ready
  wire.Frame(0, 0x64);
  wire.Frame(0, 0x6C);
  wire.Capture();  // the erase runs
  wire.Wait(0x1A, 18);
  wire.Frame(0, 0x6C);
  wire.Capture();
  EXPECT_EQ(wire.Reply(3), (std::vector<uint8_t>{0xFF, 0x00, 0xFF}));
  EXPECT_TRUE(sim.errors.empty()) << testing::PrintToString(sim.errors);

  chip->core.flash[0] = 0x00;
  wire.Frame(0x80, 0x4C);
  wire.Frame(0, 0x64);
  wire.Frame(0, 0x6C);
  wire.ReadSignature(0);  // inside the 18 ms erase
  wire.Reply(1);
  ASSERT_FALSE(sim.errors.empty());
  EXPECT_NE(sim.errors[0].find("during a write cycle, ignored"), std::string::npos) << sim.errors[0];
}

// Fuse and lock bytes as each generation lays them out on the data lines.
TEST_F(AvrHvspWiringTest, FuseAndLockBytesFollowEachGenerationsLayout) {
  {
    SCOPED_TRACE("ATtiny13: fuses low and high by BS1, lock bits 1..0");
    auto chip = Insert("Atiny13std", "ATtiny13");
    wire.Entry(*w, 3);
    wire.WriteConfig(0x40, 0x7A);
    wire.WriteConfig(0x40, 0xFB, 0x74);  // high fuse
    wire.WriteConfig(0x20, 0xFE);        // LB1 programmed
    for (uint8_t oe : {0x68, 0x7A, 0x78}) wire.ReadConfig(oe);
    EXPECT_EQ(wire.Reply(3), (std::vector<uint8_t>{0x7A, 0xFB, 0xFE}));
    EXPECT_EQ(chip->core.fuses[1], 0xFB);
    EXPECT_EQ(chip->core.ReadLock() & 0x03, 0x02);
  }
  {
    SCOPED_TRACE("ATtiny12: lock bits written and read in bits 2..1");
    SetUp();
    auto chip = Insert("Atiny12", "ATtiny12");
    wire.Entry(*w, 0);
    wire.WriteConfig(0x20, 0xFB);  // LB2 programmed
    wire.ReadConfig(0x78);
    EXPECT_EQ(wire.Reply(1), std::vector<uint8_t>{0xFB});
    EXPECT_EQ(chip->core.ReadLock() & 0x03, 0x01);
  }
  {
    SCOPED_TRACE("AT90S2323: fuse written in bits 5 and 0, read with the lock bits on top");
    SetUp();
    auto chip = Insert("Atiny12", "AT90S2323");
    wire.Entry(*w, 0);
    wire.WriteConfig(0x40, 0xFE);  // FSTRT programmed
    wire.WriteConfig(0x20, 0xFD);  // LB1 programmed
    wire.ReadConfig(0x68);
    EXPECT_EQ(wire.Reply(1), std::vector<uint8_t>{0x7E});  // LB1 0, LB2 1, SPIEN 1, FSTRT 0
    EXPECT_EQ(chip->core.fuses[0] & 0x21, 0x20);
  }
  EXPECT_TRUE(sim.errors.empty()) << testing::PrintToString(sim.errors);
}

// Firmware 5 and later: the maps of our texts (and the maker's for Atiny15)
// name the wirings the decoders serve; Atiny13std answers as Atiny12std.
TEST(AvrHvspPinMaps, EachTextNamesItsWiring) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"f=7,bx=0,0,0,0,11,49,mode=49,sck=13,sdi=28,sdi2=27,sdo=29,gnd=30,", "Atiny15"},
      {"f=7,bx=0,0,0,0,11,49,mode=49,sck=12,sdi=28,sdi2=27,sdo=29,gnd=30,", "Atiny12"},
      {"f=7,bx=0,0,0,0,17,49,mode=49,sck=18,sdi=22,sdi2=21,sdo=23,gnd=24,", "Atiny12std"},
      {"f=7,bx=0,0,0,0,17,49,mode=49,sck=19,sdi=22,sdi2=21,sdo=23,gnd=24,", "Atiny15std"},
  };
  for (const auto& c : cases) {
    PinMapRecord map;
    ASSERT_TRUE(ParsePinMap(c.text, map)) << c.text;
    const auto blocks = PinMapBlocks(map);
    EXPECT_EQ(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), c.name) << c.text;
  }
  EXPECT_EQ(AvrHvspPinMap(*FindAvrHvspWiring("Atiny13std")), AvrHvspPinMap(*FindAvrHvspWiring("Atiny12std")));
}

// The calibration byte; where the chip lacks an area (the ATtiny11's EEPROM,
// the AT90S2323's calibration) SDO floats and the pull-up reads 0xFF.
TEST_F(AvrHvspWiringTest, CalibrationAndAreasTheChipLacks) {
  for (auto [part, calibration] : {std::pair{"ATtiny12", 0x52}, {"ATtiny11", 0x58}, {"AT90S2323", 0xFF}}) {
    SCOPED_TRACE(part);
    SetUp();
    Insert("Atiny12", part);
    wire.Entry(*w, 0);
    wire.Frame(0x08, 0x4C);
    wire.Frame(0, 0x0C);
    wire.Frame(0, 0x78);
    wire.Frame(0, 0x7C);
    wire.Capture();
    wire.ReadEeprom(0);
    const std::vector<uint8_t> reply = wire.Reply(2);
    EXPECT_EQ(reply[0], calibration);
    if (std::string(part) == "ATtiny11") {
      EXPECT_EQ(reply[1], 0xFF);
    }
    EXPECT_TRUE(sim.errors.empty()) << testing::PrintToString(sim.errors);
  }
  EXPECT_NE(MakeSimChipByName("ATtiny25-HVSP"), nullptr);
  EXPECT_EQ(MakeSimChipByName("ATmega8-HVSP"), nullptr) << "no high-voltage serial interface";
}

}  // namespace
