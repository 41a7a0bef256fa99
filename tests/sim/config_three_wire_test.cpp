// Serial EEPROMs at the socket's pins through the simulated programmer: the
// 16-bit 3-wire parts on the byte engine ("ak6420std", "ak6420af",
// "ak6420af3100") and bit by bit on the control lines ("m6m80021_*"), and the
// X5045 on the control lines ("x5045dip*"). Each test drives the wire as a
// module would and checks what the chip keeps and answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/eeprom_25.h"
#include "sim/chips/eeprom_3wire.h"
#include "sim/config_at25spi.h"
#include "sim/config_line_serial.h"
#include "support/sim_link.h"

namespace {

uint8_t Reversed(uint8_t v) {
  uint8_t out = 0;
  for (int k = 0; k < 8; ++k) out = uint8_t(out << 1 | (v >> k & 1));
  return out;
}

void PowerUp(int gnd, int vcc, int mv = 5000) {
  SetVccLevel(mv);
  SetGndPin(gnd);
  SetVccPin(vcc);
  FlushCommands();
}

void Wait1A(int n) {
  for (int i = 0; i < n; ++i) PutCmd1(0x1A);
  FlushCommands();
}

// ---- 3-wire parts on the byte engine ----

// The byte engine with CS on line 4, as the AK6420-type and BR90-type modules
// drive it: the clock rests high and setting line 4 takes CS low, so each
// instruction starts as the AK parts' data sheet gives it (CS falling while SK
// is high). Lines 2 and 3 hold the protect pin (and BR90's R/B) high.
struct Engine {
  static void Rest() {
    SetControlLine(2);
    ClearControlLine(4);
    SetControlLine(3);
  }
  void Frame(std::initializer_list<uint8_t> bytes, int waits = 0) const {
    SetControlLine(4);
    for (uint8_t b : bytes) PutCmd2(0x38, b);
    for (int i = 0; i < waits; ++i) PutCmd1(0x1A);
    ClearControlLine(4);
    FlushCommands();
  }
  // READ from the given instruction bytes, `n` bytes back.
  std::vector<uint8_t> Read(uint8_t first, uint8_t second, int n) const {
    SetControlLine(4);
    PutCmd2(0x38, first);
    PutCmd2(0x38, second);
    for (int i = 0; i < n; ++i) PutCmd1(0x39);
    ClearControlLine(4);
    ReadReply64(ReplyBuffer);
    return std::vector<uint8_t>(ReplyBuffer, ReplyBuffer + n);
  }
};

std::shared_ptr<ThreeWireEeprom> Place(SimLinkScope& scope, const std::string& name, int32_t model) {
  auto chip = std::dynamic_pointer_cast<ThreeWireEeprom>(MakeSimChipByName(name));
  EXPECT_NE(chip, nullptr) << name;
  if (!chip) return nullptr;
  const SimSocketPlace place = SimChipPlace(*chip, model);
  scope.sim.InsertChip(chip, place.row, 0, place.turned);
  return chip;
}

// AK6420-type words are sent high byte first, most significant bit first; the
// 2 Kbit part takes A6..A0 in bits 8..2, the larger ones the word address in
// the low bits (A8 in bit 0 of the first byte).
TEST(ThreeWireEngine, AkPartsWriteAndStreamWordsInEachPlacement) {
  const struct {
    const char* part;
    std::unique_ptr<SimConfiguration> (*configuration)();
    int32_t model;
    int gnd, vcc;
    uint32_t word;
    uint8_t first, second;
  } cases[] = {
      {"AK6420", MakeAk6420StdConfiguration, 3000, 21, 24, 3, 0xA4, 0x0C},
      {"AK6420", MakeAk6420StdConfiguration, 3000, 21, 24, 127, 0xA5, 0xFC},
      {"AK6480", MakeAk6420StdConfiguration, 3100, 21, 24, 256, 0xA5, 0x00},
      {"AK6480", MakeAk6420StdConfiguration, 3000, 21, 24, 255, 0xA4, 0xFF},
      {"AK6420AF", MakeAk6420AfConfiguration, 3000, 14, 27, 3, 0xA4, 0x0C},
      {"AK6440AF", MakeAk6420Af3100Configuration, 3100, 23, 18, 200, 0xA4, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.model) + " word " + std::to_string(c.word));
    SimLinkScope scope(c.model, "4.00");
    scope.Assume(c.model, "4.00");
    scope.sim.SetConfiguration(c.configuration());
    auto chip = Place(scope, c.part, c.model);
    ASSERT_NE(chip, nullptr);
    Engine e;
    PutCmd2(0x4A, 8);
    PutCmd2(0x4B, 8);
    Engine::Rest();
    PowerUp(c.gnd, c.vcc);
    e.Frame({0xA3, 0x00});
    e.Frame({c.first, c.second, 0x12, 0x34}, 11);  // 11 ms: past the longest write
    EXPECT_EQ(chip->memory[2 * c.word], 0x34);
    EXPECT_EQ(chip->memory[2 * c.word + 1], 0x12);
    // Streaming from word 0 wraps round at the end; the word is high byte first.
    const uint32_t words = chip->part().words;
    const uint32_t from = c.word >= 16 ? c.word - 16 : 0;
    const uint32_t field = words == 128 ? from << 2 : from;
    std::vector<uint8_t> got = e.Read(uint8_t(0xA8 | field >> 8), uint8_t(field), 64);
    EXPECT_EQ(got[2 * (c.word - from)], 0x12);
    EXPECT_EQ(got[2 * (c.word - from) + 1], 0x34);
    EXPECT_EQ(got[0], c.word == from ? 0x12 : 0xFF);
    EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
  }
}

// BR90-type: the instruction byte most significant bit first, then the
// address and the data least significant bit first (low byte first), the
// address's low bits in the instruction byte on the larger parts.
TEST(ThreeWireEngine, Br90PartsTakeAddressAndDataLeastSignificantBitFirst) {
  const struct {
    const char* part;
    uint32_t word;
    uint8_t first, second;
  } cases[] = {
      {"BR9040", 5, 0xA4, Reversed(5)},
      {"BR9080", 1, 0xA5, Reversed(0)},
      {"BR9080", 2, 0xA4, Reversed(1)},
      {"BR9016", 1, 0xA6, Reversed(0)},
      {"BR9016", 2, 0xA5, Reversed(0)},
      {"BR9016", 1023, 0xA7, Reversed(255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " word " + std::to_string(c.word));
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    scope.sim.SetConfiguration(MakeAk6420StdConfiguration());
    auto chip = Place(scope, c.part, 3000);
    ASSERT_NE(chip, nullptr);
    Engine e;
    PutCmd2(0x4A, 8);
    PutCmd2(0x4B, 8);
    Engine::Rest();
    PowerUp(21, 24);
    e.Frame({0xA3, 0x00});
    e.Frame({c.first, c.second, Reversed(0x01), Reversed(0xC2)}, 11);
    EXPECT_EQ(chip->memory[2 * c.word], 0x01);
    EXPECT_EQ(chip->memory[2 * c.word + 1], 0xC2);
    const uint32_t first = c.word & ~31u;
    const int fieldBits = chip->part().fieldBits;
    const uint32_t field = [&] {
      uint32_t f = 0;
      for (int k = 0; k < fieldBits; ++k) f = f << 1 | (first >> k & 1);
      return f;
    }();
    std::vector<uint8_t> got = e.Read(uint8_t(0xA8 | field >> 8), uint8_t(field), 64);
    const uint32_t at = 2 * (c.word - first);
    EXPECT_EQ(got[at], 0x80) << "the chip's 0x01 arrives reversed";
    EXPECT_EQ(Reversed(got[at + 1]), 0xC2);
    EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
  }
}

// The write runs self-timed once the sixteenth data bit is in; an instruction
// inside it is a broken rule and is lost, a write without the enable changes
// nothing, and a stuck bit keeps its value.
TEST(ThreeWireEngine, WriteCycleEnableAndPlantedFaults) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  scope.sim.SetConfiguration(MakeAk6420StdConfiguration());
  auto chip = Place(scope, "AK6480", 3000);
  ASSERT_NE(chip, nullptr);
  chip->faults.stuck.push_back({2 * 7 + 1, 0x01, 0x00});
  Engine e;
  PutCmd2(0x4A, 8);
  PutCmd2(0x4B, 8);
  Engine::Rest();
  PowerUp(21, 24);
  e.Frame({0xA4, 0x05, 0xAB, 0xCD}, 11);
  EXPECT_EQ(chip->memory[10], 0xFF) << "no write enable yet";
  e.Frame({0xA3, 0x00});
  EXPECT_TRUE(chip->WriteEnabled());
  e.Frame({0xA4, 0x07, 0xFF, 0x00}, 11);
  EXPECT_EQ(chip->memory[15], 0xFE) << "bit 0 of the high byte stuck at 0";
  e.Frame({0xA4, 0x08, 0x11, 0x22});
  EXPECT_TRUE(chip->Busy());
  e.Frame({0xA4, 0x09, 0x33, 0x44}, 11);
  ASSERT_EQ(scope.sim.errors.size(), 1u);
  EXPECT_NE(scope.sim.errors[0].find("during the write cycle"), std::string::npos) << scope.sim.errors[0];
  scope.sim.errors.clear();
  EXPECT_EQ(chip->memory[16], 0x22);
  EXPECT_EQ(chip->memory[18], 0xFF) << "the second write was lost";
  chip->writeProtected = true;
  e.Frame({0xA4, 0x0A, 0x55, 0x66}, 11);
  EXPECT_EQ(chip->memory[20], 0xFF);
}

TEST(ThreeWireEngine, VccAboveThePartsRangeIsABrokenRule) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  scope.sim.SetConfiguration(MakeAk6420StdConfiguration());
  auto chip = Place(scope, "BR9080", 3000);
  ASSERT_NE(chip, nullptr);
  PowerUp(21, 24, 6500);
  ASSERT_FALSE(scope.sim.errors.empty());
  EXPECT_NE(scope.sim.errors[0].find("above the part's range"), std::string::npos) << scope.sim.errors[0];
  scope.sim.errors.clear();
}

// ---- M6M80021 on the control lines ----

// Line 4 CS, line 2 SK (a pulse: set, clear), line 3 DI inverted, least
// significant bit first; 0x01 samples DO after each data clock.
struct M6mWire {
  void Bits(uint32_t value, int n) const {
    for (int k = 0; k < n; ++k) {
      (value >> k & 1) ? ClearControlLine(3) : SetControlLine(3);
      SetControlLine(2);
      ClearControlLine(2);
    }
  }
  void Write(uint8_t word, uint16_t value) const {
    SetControlLine(4);
    Bits(0x25, 8);
    Bits(word, 8);
    Bits(value, 16);
    PutCmd1(0x1B);  // 10 ms with CS held
    ClearControlLine(4);
    FlushCommands();
  }
  uint16_t Read(uint8_t word) const {
    SetControlLine(4);
    Bits(0x15, 8);
    Bits(word, 8);
    for (int k = 0; k < 16; ++k) {
      SetControlLine(2);
      ClearControlLine(2);
      PutCmd1(0x01);
    }
    ClearControlLine(4);
    ReadReply64(ReplyBuffer);
    uint16_t value = 0;
    for (int k = 0; k < 16; ++k) value = uint16_t(value | (ReplyBuffer[k] & 1) << k);
    return value;
  }
  int StatusBit(uint8_t k) const {
    SetControlLine(4);
    Bits(0x95, 8);
    Bits(k, 8);
    SetControlLine(2);
    ClearControlLine(2);
    PutCmd1(0x01);
    ClearControlLine(4);
    ReadReply64(ReplyBuffer);
    return ReplyBuffer[0] & 1;
  }
  void Enable() const {
    SetControlLine(4);
    Bits(0xC5, 8);
    Bits(0x00, 8);
    PutCmd1(0x1A);
    ClearControlLine(4);
    FlushCommands();
  }
};

TEST(M6m80021Lines, WordsRoundTripInBothPackagesAndStatusShowsBusyAndProtection) {
  const struct {
    const char* part;
    std::unique_ptr<SimConfiguration> (*configuration)();
    int gnd, vcc;
  } cases[] = {
      {"M6M80021P", MakeM6m80021Pin8Configuration, 21, 24},
      {"M6M80021FP", MakeM6m80021Pin10Configuration, 21, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    scope.sim.SetConfiguration(c.configuration());
    auto chip = Place(scope, c.part, 3000);
    ASSERT_NE(chip, nullptr);
    chip->faults.stuck.push_back({2 * 40, 0x04, 0x00});
    M6mWire w;
    ClearControlLine(3);
    ClearControlLine(2);
    ClearControlLine(4);
    PowerUp(c.gnd, c.vcc);
    SetControlLine(1);
    w.Enable();
    EXPECT_EQ(w.StatusBit(0), 1) << "ready";
    EXPECT_EQ(w.StatusBit(1), 0) << "not write-protected";
    for (uint8_t word = 0; word < 64; ++word) w.Write(word, uint16_t(0x1234 + word * 0x0101));
    SetControlLine(4);
    w.Bits(0x25, 8);
    w.Bits(63, 8);
    w.Bits(0xBEEF, 16);
    ClearControlLine(4);
    FlushCommands();
    EXPECT_EQ(w.StatusBit(0), 0) << "busy while writing";
    Wait1A(11);
    EXPECT_EQ(w.Read(0), 0x1234);
    EXPECT_EQ(w.Read(40), uint16_t((0x1234 + 40 * 0x0101) & ~0x04));
    EXPECT_EQ(w.Read(63), 0xBEEF);
    ClearControlLine(1);
    EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});

    chip->writeProtected = true;
    EXPECT_EQ(w.StatusBit(1), 1);
    w.Write(1, 0);
    EXPECT_EQ(w.Read(1), 0x1335) << "protected: unchanged";
    chip->writeProtected = false;
    chip->faults.neverReady = true;
    EXPECT_EQ(w.StatusBit(0), 0) << "never ready";
  }
}

// ---- X5045 on the control lines ----

// Line 1 SCK (idles high; a pulse: clear, set), line 2 SI inverted, line 3
// selects; the chip's SO is sampled while SCK is low.
struct X5045Wire {
  void Byte(uint8_t v) const {
    for (int k = 7; k >= 0; --k) {
      (v >> k & 1) ? ClearControlLine(2) : SetControlLine(2);
      ClearControlLine(1);
      SetControlLine(1);
    }
  }
  void Samples(int n) const {
    for (int k = 0; k < n; ++k) {
      ClearControlLine(1);
      PutCmd1(0x01);
      SetControlLine(1);
    }
  }
  uint8_t Collect() const {
    ReadReply64(ReplyBuffer);
    uint8_t v = 0;
    for (int k = 0; k < 8; ++k) v = uint8_t(v << 1 | (ReplyBuffer[k] & 1));
    return v;
  }
  void Instruction(std::initializer_list<uint8_t> bytes) const {
    SetControlLine(3);
    for (uint8_t b : bytes) Byte(b);
    ClearControlLine(3);
    FlushCommands();
  }
  void WriteByte(uint32_t a, uint8_t d) const {
    Instruction({0x06});
    Instruction({uint8_t(a & 0x100 ? 0x0A : 0x02), uint8_t(a), d});
    PutCmd1(0x1B);
    FlushCommands();
  }
  uint8_t Read(uint32_t a) const {
    SetControlLine(3);
    Byte(a & 0x100 ? 0x0B : 0x03);
    Byte(uint8_t(a));
    Samples(8);
    ClearControlLine(3);
    return Collect();
  }
  uint8_t Status() const {
    SetControlLine(3);
    Byte(0x05);
    Samples(8);
    ClearControlLine(3);
    return Collect();
  }
};

class X5045LinesTest : public testing::TestWithParam<int> {
 protected:
  struct Row {
    const char* part;
    std::unique_ptr<SimConfiguration> (*configuration)();
    int gnd, vcc;
  };
  static Row RowOf(int n) {
    return n == 1 ? Row{"X5045", MakeX5045Dip08Configuration, 20, 24}
                  : Row{"X5045V14", MakeX5045Dip14Configuration, 20, 27};
  }
  X5045LinesTest() : scope(3000, "4.00") {
    scope.Assume(3000, "4.00");
    const Row row = RowOf(GetParam());
    scope.sim.SetConfiguration(row.configuration());
    chip = std::dynamic_pointer_cast<Eeprom25>(MakeSimChipByName(row.part));
    const SimSocketPlace place = SimChipPlace(*chip, 3000);
    scope.sim.InsertChip(chip, place.row, 0, place.turned);
    ClearControlLine(3);
    SetControlLine(2);
    SetControlLine(1);
    PowerUp(row.gnd, row.vcc);
  }
  SimLinkScope scope;
  std::shared_ptr<Eeprom25> chip;
  X5045Wire w;
};

TEST_P(X5045LinesTest, BytesRoundTripWithA8InTheInstruction) {
  chip->faults.stuck.push_back({0x123, 0x10, 0x10});
  for (uint32_t a : {0x000u, 0x0FFu, 0x100u, 0x123u, 0x1FFu}) w.WriteByte(a, uint8_t(a * 7 + 1));
  EXPECT_EQ(chip->memory[0x0FF], uint8_t(0x0FF * 7 + 1));
  EXPECT_EQ(chip->memory[0x1FF], uint8_t(0x1FF * 7 + 1));
  EXPECT_EQ(chip->memory[0x100], uint8_t(0x100 * 7 + 1));
  for (uint32_t a : {0x000u, 0x0FFu, 0x100u, 0x1FFu}) EXPECT_EQ(w.Read(a), uint8_t(a * 7 + 1)) << a;
  EXPECT_EQ(w.Read(0x123), uint8_t(0x123 * 7 + 1) | 0x10) << "the stuck bit";
  EXPECT_EQ(w.Read(0x080), 0xFF);
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

// WEL is set by WREN and cleared when the write ends; WIP shows the cycle; the
// write cycle outlasts no long wait.
TEST_P(X5045LinesTest, StatusShowsWriteEnableAndBusyAndKeepsWatchdogBitsOverPower) {
  EXPECT_EQ(w.Status(), 0x00);
  w.Instruction({0x06});
  EXPECT_EQ(w.Status(), 0x02);
  w.Instruction({0x02, 0x10, 0x5A});
  EXPECT_EQ(w.Status(), 0x03) << "busy, still enabled";
  PutCmd1(0x1B);
  FlushCommands();
  EXPECT_EQ(w.Status(), 0x00) << "done: WEL cleared";
  w.Instruction({0x02, 0x11, 0x5A});
  PutCmd1(0x1B);
  FlushCommands();
  EXPECT_EQ(w.Read(0x11), 0xFF) << "each write needs its own WREN";

  w.Instruction({0x06});
  w.Instruction({0x01, 0x18});  // WD 01, BP 10
  PutCmd1(0x1B);
  FlushCommands();
  EXPECT_EQ(w.Status(), 0x18);
  SetVccPin(0);
  FlushCommands();
  SetVccPin(GetParam() == 1 ? 24 : 27);
  FlushCommands();
  EXPECT_EQ(w.Status(), 0x18) << "nonvolatile";
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

// BP1 BP0 = 01, 10, 11 protect 0x180, 0x100 and 0x000 upward.
TEST_P(X5045LinesTest, BlockProtectionRefusesWritesUpward) {
  const struct {
    uint8_t status;
    uint32_t firstProtected;
  } cases[] = {{0x04, 0x180}, {0x08, 0x100}, {0x0C, 0x000}, {0x00, 0x200}};
  for (const auto& c : cases) {
    chip->status = c.status;
    for (uint32_t a : {0x000u, 0x0FFu, 0x100u, 0x17Fu, 0x180u, 0x1FFu}) {
      chip->memory[a] = 0xFF;
      w.WriteByte(a, 0x00);
      EXPECT_EQ(chip->memory[a], a >= c.firstProtected ? 0xFF : 0x00) << Hex(c.status) << " " << a;
    }
  }
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

TEST_P(X5045LinesTest, NeverReadyStaysBusyAndHighVccBreaksTheRules) {
  chip->faults.neverReady = true;
  w.WriteByte(0x20, 0x00);
  EXPECT_EQ(w.Status() & 0x01, 0x01);
  EXPECT_EQ(chip->memory[0x20], 0xFF);
  SetVccPin(0);
  PowerUp(RowOf(GetParam()).gnd, RowOf(GetParam()).vcc, 6000);
  ASSERT_FALSE(scope.sim.errors.empty());
  EXPECT_NE(scope.sim.errors[0].find("above the part's range"), std::string::npos) << scope.sim.errors[0];
  scope.sim.errors.clear();
}

INSTANTIATE_TEST_SUITE_P(Rows, X5045LinesTest, testing::Values(1, 2));

}  // namespace
