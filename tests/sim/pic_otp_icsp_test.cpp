// The one-time-programmable PICs behind the programmer's ICSP engine, in the
// placements their configurations wire: words written once with 100 us pulses
// and read back, a slow cell found at its address and finished with more
// pulses, no bit set back, the factory OSCCAL word kept, IDs and configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/pic_baseline.h"
#include "sim/chips/pic_midrange.h"
#include "support/sim_link.h"

namespace {

struct Placement {
  const char* chip;       // catalogue name
  const char* bitstream;  // stand-in file
  int32_t model;
  int vpp, vcc, gnd;
};

constexpr uint32_t kSlowWord = 5;
constexpr int kWords = 16;

class PicOtpIcspTest : public testing::Test {
 protected:
  PicOtpIcspTest() : scope(3000, "4.00") {}

  void Seat(const Placement& p) {
    scope.Assume(p.model, "4.00");
    const std::string saved = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    LoadFpgaBitstream(p.bitstream);
    ProgramFolder = saved;
    const std::shared_ptr<SimChip> seated = MakeSimChipByName(p.chip);
    ASSERT_NE(seated, nullptr);
    baseline = std::dynamic_pointer_cast<PicBaseline>(seated);
    midrange = std::dynamic_pointer_cast<PicMidrange>(seated);
    const SimSocketPlace place = SimChipPlace(*seated, scope.sim.model);
    scope.sim.InsertChip(seated, place.row, 0, place.turned);
    SetVccLevel(5000);
    SetVppLevel(13000);
    placement = p;
  }

  // Ground, VCC, clock and data low, then VPP and the engine's mode; the
  // counter on program word 0 (a baseline part's left on its configuration
  // word if asked).
  void Enter(bool toWord0 = true) {
    SetGndPin(placement.gnd);
    SetVccPin(placement.vcc);
    PutCmd1(0x34);
    FlushCommands();
    SetVppPin(placement.vpp);
    WriteRegister(0x14, 0x84);
    if (baseline && toWord0) Icsp(0x06);
  }
  void Leave() {
    SetVppPin(0);
    SetVccPin(0);
  }
  void Icsp(uint8_t command) { PutCmd2(0x31, command); }
  void Increments(uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) Icsp(0x06);
  }
  // Load (0x02, or 0x00 Load Configuration), then `pulses` pulses of 100 us.
  void Pulses(uint16_t word, int pulses, uint8_t load = 0x02) {
    PutCmd4(0x33, load, uint8_t(2 * word), uint8_t((2 * word) >> 8));
    for (int k = 0; k < pulses; ++k) {
      Icsp(0x08);
      PutCmd1(0x19);
      Icsp(0x0E);
    }
  }
  void Program(uint16_t word) {
    Pulses(word, 1);
    Icsp(0x06);
  }
  std::vector<uint16_t> Read(int count) {
    for (int k = 0; k < count; ++k) {
      PutCmd2(0x32, 0x04);
      Icsp(0x06);
    }
    ReadReply64(ReplyBuffer);
    std::vector<uint16_t> words;
    for (int k = 0; k < count; ++k) words.push_back(uint16_t(ReplyBuffer[2 * k] | ReplyBuffer[2 * k + 1] << 8));
    return words;
  }

  uint16_t Blank() const { return baseline ? 0xFFF : 0x3FFF; }
  uint16_t Pattern(uint32_t a) const { return uint16_t((a * 0x1B5 + 0x2A) & Blank()); }
  uint32_t ProgramWords() const { return baseline ? baseline->part().programWords : midrange->part().programWords; }
  uint16_t Word(uint32_t a) const { return baseline ? baseline->Word(a) : midrange->Word(a); }
  void PlantSlowCell() {
    PicFaults& faults = baseline ? baseline->faults : midrange->faults;
    faults.slow.push_back({kSlowWord, 300'000});
  }
  bool HasOscCal() const {
    return baseline ? baseline->part().oscCal : midrange->part().calibration == PicCalibration::kOscCalAndBandGap;
  }
  bool CalibrationKept() const { return baseline ? baseline->CalibrationKept() : midrange->CalibrationKept(); }

  SimLinkScope scope;
  Placement placement{};
  std::shared_ptr<PicBaseline> baseline;
  std::shared_ptr<PicMidrange> midrange;
};

TEST_F(PicOtpIcspTest, WrittenOnceReadBackInEveryPlacement) {
  const Placement cases[] = {
      {"PIC16C74A", "pic16dip40c.bit", 3000, 1, 32, 31},
      {"PIC16C77", "pic16dip40c.bit", 3000, 1, 32, 31},
      {"PIC16C73", "pic16dip28c.bit", 3000, 7, 26, 25},
      {"PIC16C61", "pic16dip18c.bit", 3000, 15, 25, 16},
      {"PIC16C622", "pic16dip18c.bit", 3000, 15, 25, 16},
      {"PIC16C771", "pic16dip20.bit", 3000, 14, 26, 15},
      {"PIC16C770", "pic16dip20.bit", 3100, 14, 26, 15},
      {"PIC12C671", "pic16dip08.bit", 3000, 20, 17, 24},
      {"PIC12C508", "pic16dip08.bit", 3000, 20, 17, 24},
      {"PIC12C509A", "pic16dip08.bit", 3000, 20, 17, 24},
      {"PIC16C505", "pic16dip14.bit", 3000, 30, 27, 14},
      {"PIC16C505", "pic16dip14std.bit", 3100, 17, 14, 27},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(std::string(c.chip) + " " + c.bitstream);
    Seat(c);
    PlantSlowCell();
    const uint16_t blank = Blank();

    // One pulse each: the slow cell still reads blank, at its address.
    Enter();
    for (int a = 0; a < kWords; ++a) Program(Pattern(uint32_t(a)));
    Leave();
    Enter();
    std::vector<uint16_t> read = Read(kWords);
    Leave();
    for (uint32_t a = 0; a < kWords; ++a) {
      EXPECT_EQ(read[a], a == kSlowWord ? blank : Pattern(a)) << a;
    }
    // Two more pulses finish it; all ones and a second pattern set no bit back.
    Enter();
    Pulses(blank, 1);
    Icsp(0x06);
    Pulses(0x000, 1);
    Increments(kSlowWord - 1);
    Pulses(Pattern(kSlowWord), 2);
    Leave();
    Enter();
    read = Read(kWords);
    Leave();
    EXPECT_EQ(read[0], Pattern(0));
    EXPECT_EQ(read[1], 0x000);
    for (uint32_t a = 2; a < kWords; ++a) EXPECT_EQ(read[a], Pattern(a)) << a;

    // The factory OSCCAL word (or the last word) under a write of all ones.
    const uint16_t last = Word(ProgramWords() - 1);
    Enter();
    Increments(ProgramWords() - 1);
    Pulses(blank, 1);
    Leave();
    EXPECT_EQ(Word(ProgramWords() - 1), last);
    EXPECT_TRUE(CalibrationKept());
    if (HasOscCal()) { EXPECT_NE(last, blank); }

    // IDs and an unprotected configuration word, read back through the engine.
    const std::vector<uint16_t> ids = {0x1, 0x2, 0x3, 0x4};
    uint16_t config = 0;
    Enter();
    if (baseline) {
      Increments(ProgramWords());
      for (uint16_t id : ids) Program(id);
      Leave();
      config = 0xFFA;
      Enter(false);
      Pulses(config, 1);
      Leave();
      Enter();
      Increments(ProgramWords() - 1);
      EXPECT_EQ(Read(5), (std::vector<uint16_t>{Word(ProgramWords() - 1), 1, 2, 3, 4}));
      Leave();
      EXPECT_EQ(Word(baseline->ConfigAddress()), (config | ~baseline->part().configImplemented) & 0xFFF);
    } else {
      Pulses(ids[0], 1, 0x00);  // Load Configuration: to 0x2000
      Icsp(0x06);
      for (size_t k = 1; k < ids.size(); ++k) Program(ids[k]);
      Increments(3);
      config = 0x3FF9;
      Pulses(config, 1);
      Leave();
      Enter();
      PutCmd4(0x33, 0x00, 0xFF, 0x7F);
      // The device ID word where the part has one (PIC16C770/771), else 0.
      const uint16_t id = uint16_t(midrange->part().deviceId | midrange->part().revision);
      EXPECT_EQ(Read(8), (std::vector<uint16_t>{1, 2, 3, 4, 0x3FFF, 0x3FFF, id, Word(0x2007)}));
      Leave();
      EXPECT_EQ(Word(0x2007), (config & midrange->part().configImplemented) | midrange->part().configFixed);
    }
    EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
    scope.sim.errors.clear();
    scope.sim.RemoveChip();
  }
}

// A programming voltage short of VIHH gives no program mode, and says so.
TEST_F(PicOtpIcspTest, TwelveVoltsIsShortOfTheProgrammingVoltage) {
  for (const char* name : {"PIC12C508", "PIC16C74A"}) {
    SCOPED_TRACE(name);
    const bool small = std::string(name) == "PIC12C508";
    Seat(small ? Placement{name, "pic16dip08.bit", 3000, 20, 17, 24} : Placement{name, "pic16dip40c.bit", 3000, 1, 32, 31});
    SetVppLevel(12000);
    Enter();
    Program(0x000);
    Leave();
    EXPECT_EQ(Word(0), Blank());
    ASSERT_EQ(scope.sim.errors.size(), 1u);
    // Each part's own published minimum: 13.0 V on the PIC12C508, 12.75 V on the PIC16C74A.
    const std::string minimum = small ? "13000" : "12750";
    EXPECT_NE(scope.sim.errors[0].find("MCLR at 12000 mV, short of its " + minimum + " mV programming voltage"),
              std::string::npos)
        << scope.sim.errors[0];
    scope.sim.errors.clear();
    scope.sim.RemoveChip();
  }
}

// No erase reaches a one-time part: the flash parts' erase code is refused by
// the chip and the words stay.
TEST_F(PicOtpIcspTest, NoEraseCommand) {
  Seat({"PIC12C509", "pic16dip08.bit", 3000, 20, 17, 24});
  baseline->program[0] = 0x000;
  Enter();
  Icsp(0x09);
  PutCmd1(0x1B);
  FlushCommands();
  Leave();
  EXPECT_EQ(baseline->program[0], 0x000);
  ASSERT_EQ(scope.sim.errors.size(), 1u);
  EXPECT_NE(scope.sim.errors[0].find("command 0x09 not modelled"), std::string::npos) << scope.sim.errors[0];
  scope.sim.errors.clear();
}

}  // namespace
