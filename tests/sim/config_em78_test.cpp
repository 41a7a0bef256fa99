// The EM78 writer configurations with the EM78 one-time-programmable models in
// the socket, driven at the wire: entry into either area, words written and
// read back, bits that only go from 1 to 0, protection, planted faults, the
// rules the chip and the engines report, and the firmware-5 maps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/em78_otp.h"
#include "sim/config_em78.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

// A serial part on its configuration, and how the test's writer drives it.
struct Serial {
  const char* chip;
  const char* bitstream;
  int32_t model;
  int vpp, vcc, gnd;
  int selectLine;  // its level as VPP rises picks the area
  int stepLine;
  int stepPulses;  // per word
  int leadSteps;   // from VPP's rise to word 0
};

const Serial kSerial[] = {
    {"EM78P458", "em78p458.bit", 3000, 22, 26, 15, 1, 6, 2, 1},
    {"EM78P459", "em78p458.bit", 3000, 22, 26, 15, 1, 6, 2, 1},
    {"EM78P156", "em78p156.bit", 3000, 15, 25, 16, 6, 6, 2, 1},
    {"EM78P456", "em78p156.bit", 3000, 15, 25, 16, 6, 6, 2, 1},
    {"EM78P247SB", "em78p156.bit", 3000, 34, 8, 10, 6, 6, 2, 2},
    {"EM78P447SA", "em78p447.bit", 3000, 34, 8, 10, 6, 6, 2, 2},
    {"EM78P153", "em78p153.bit", 2005, 14, 11, 30, 5, 8, 1, 1},
    {"EM78P153", "em78p153std.bit", 3000, 20, 17, 24, 5, 8, 1, 1},
};

uint16_t Pattern(uint32_t a) { return uint16_t((a * 0x9E5 + 0x123) & 0x1FFF); }

class Em78SerialTest : public testing::Test {
 protected:
  Em78SerialTest() : scope(3000, "4.00") {}

  std::shared_ptr<Em78Otp> Seat(const Serial& s) {
    scope.sim.SetIdentity(s.model, "4.00");
    scope.Assume(s.model, "4.00");
    const std::string saved = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    LoadFpgaBitstream(s.bitstream);
    ProgramFolder = saved;
    auto chip = std::dynamic_pointer_cast<Em78Otp>(MakeSimChipByName(s.chip));
    const SimSocketPlace place = SimChipPlace(*chip, s.model);
    scope.sim.InsertChip(chip, place.row, 0, place.turned);
    part = s;
    SetVccLevel(5000);
    SetVppLevel(12000);
    SetGndPin(s.gnd);
    FlushCommands();
    return chip;
  }

  void Step() {
    for (int k = 0; k < part.stepPulses; ++k) {
      ClearAuxSwitch(uint8_t(part.stepLine));
      SetAuxSwitch(uint8_t(part.stepLine));
    }
  }

  // VDD, the select line, VPP, then the steps to word 0; the data line left
  // with the programmer.
  void Enter(bool optionArea) {
    SetAuxSwitch(1);
    SetAuxSwitch(2);
    ClearAuxSwitch(3);
    ClearAuxSwitch(5);
    SetAuxSwitch(uint8_t(part.stepLine));
    SetVccPin(part.vcc);
    PutCmd1(0x1B);
    if (optionArea) {
      ClearAuxSwitch(uint8_t(part.selectLine));
    } else {
      SetAuxSwitch(uint8_t(part.selectLine));
    }
    SetVppPin(part.vpp);
    PutCmd1(0x1B);
    if (part.selectLine == 1) SetAuxSwitch(1);
    if (part.selectLine == 5) ClearAuxSwitch(5);
    for (int k = 0; k < part.leadSteps; ++k) Step();
    FlushCommands();
  }
  void Leave() {
    SetVppPin(0);
    SetVccPin(0);
  }

  void Write(uint16_t w) {
    ShiftOutBits(uint8_t((w >> 5) & 0xFF), 5);
    ShiftOutBits(uint8_t(w & 0xFF), 8);
    SetAuxSwitch(3);
    PutCmd1(0x19);
    ClearAuxSwitch(3);
    Step();
  }

  // `count` words from the counter on, 32 to a reply.
  std::vector<uint16_t> Read(int count) {
    std::vector<uint16_t> words;
    while (count > 0) {
      const int batch = count < 32 ? count : 32;
      for (int k = 0; k < batch; ++k) {
        SetAuxSwitch(5);
        ShiftInBits(5);
        ShiftInBits(8);
        ClearAuxSwitch(5);
        Step();
      }
      uint8_t reply[64];
      ReadReply64(reply);
      for (int k = 0; k < batch; ++k) words.push_back(uint16_t(reply[2 * k] << 8 | reply[2 * k + 1]));
      count -= batch;
    }
    return words;
  }

  void Skip(uint32_t words) {
    for (uint32_t k = 0; k < words; ++k) Step();
  }

  SimLinkScope scope;
  Serial part{};
};

// Every serial part in its placement: a written pattern reads back word for
// word at the start of the program memory and at its last word, a blank word
// reads 0x1FFF, and the option words are a separate area.
TEST_F(Em78SerialTest, EveryPartWritesAndReadsBackInItsPlacement) {
  for (const Serial& s : kSerial) {
    SCOPED_TRACE(std::string(s.chip) + " on " + s.bitstream);
    scope.sim.errors.clear();
    auto chip = Seat(s);
    const uint32_t words = chip->part().programWords;
    Enter(false);
    for (uint32_t a = 0; a < 40; ++a) Write(Pattern(a));
    Skip(words - 41);
    Write(Pattern(words - 1));
    Leave();
    Enter(false);
    const std::vector<uint16_t> back = Read(41);
    Skip(words - 42);
    const std::vector<uint16_t> last = Read(1);
    Leave();
    for (uint32_t a = 0; a < 40; ++a) ASSERT_EQ(back[a], Pattern(a)) << "word " << a;
    EXPECT_EQ(back[40], kEm78Blank);
    EXPECT_EQ(last[0], Pattern(words - 1));
    EXPECT_EQ(chip->program[words - 1], Pattern(words - 1));
    EXPECT_EQ(chip->options[0], kEm78Blank);

    Enter(true);
    Write(0x1EFF);
    Leave();
    Enter(true);
    EXPECT_EQ(Read(1)[0], 0x1EFF);
    Leave();
    EXPECT_EQ(chip->program[0], Pattern(0));
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
    scope.sim.RemoveChip();
  }
}

TEST_F(Em78SerialTest, BitsOnlyGoFromOneToZeroAndAStuckBitShowsAtItsWord) {
  auto chip = Seat(kSerial[0]);
  chip->faults.program.push_back({5, 0x0100, 0x0000});
  Enter(false);
  Write(0x0F0F);
  Write(0x1FFF);
  Leave();
  Enter(false);
  Write(0x1FFF);  // cannot raise a bit
  Write(0x00F0);  // ANDs with what is there
  Leave();
  Enter(false);
  const std::vector<uint16_t> back = Read(8);
  Leave();
  EXPECT_EQ(back[0], 0x0F0F);
  EXPECT_EQ(back[1], 0x00F0);
  EXPECT_EQ(back[4], 0x1FFF);
  EXPECT_EQ(back[5], 0x1EFF);  // blank but for the stuck bit
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

// The protect bit (9 on the EM78P458, 7 on the EM78P153) is active at 0 and
// taken at entry: then program words read 0 while the option words still read.
TEST_F(Em78SerialTest, AProtectBitAtZeroHidesTheProgramMemory) {
  for (const Serial* s : {&kSerial[0], &kSerial[7]}) {
    SCOPED_TRACE(s->bitstream);
    auto chip = Seat(*s);
    const uint16_t protect = uint16_t(0x1FFF & ~(1u << chip->part().protectBit));
    Enter(false);
    Write(0x0ABC);
    Leave();
    Enter(true);
    Write(0x1FF0);  // other option bits: still open
    Leave();
    Enter(false);
    EXPECT_EQ(Read(1)[0], 0x0ABC);
    Leave();
    Enter(true);
    Write(protect);
    Leave();
    Enter(false);
    EXPECT_EQ(Read(2), (std::vector<uint16_t>{0, 0}));
    Leave();
    Enter(true);
    EXPECT_EQ(Read(1)[0], protect & 0x1FF0);
    Leave();
    EXPECT_TRUE(chip->Protected());
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
    scope.sim.RemoveChip();
  }
}

// The rules the chip and the engine report: VPP before VDD gives no writer
// mode, a strobe without its 100 us programs nothing, a read with the data
// line still driven and a word past the option area are found.
TEST_F(Em78SerialTest, BrokenRulesAreReported) {
  auto chip = Seat(kSerial[0]);
  SimulatorFaultsExpected faults("rules broken on purpose");
  SetAuxSwitch(1);
  SetVppPin(22);
  SetVccPin(26);
  FlushCommands();
  EXPECT_FALSE(chip->InWriterMode());
  ASSERT_FALSE(scope.sim.errors.empty());
  EXPECT_NE(scope.sim.errors.back().find("VPP on /RESET before VDD"), std::string::npos);
  Leave();
  FlushCommands();

  scope.sim.errors.clear();
  Enter(false);
  ShiftOutBits(0, 5);
  ShiftOutBits(0, 8);
  SetAuxSwitch(3);
  ClearAuxSwitch(3);
  FlushCommands();
  EXPECT_EQ(chip->program[0], kEm78Blank);
  ASSERT_EQ(scope.sim.errors.size(), 1u);
  EXPECT_NE(scope.sim.errors[0].find("program pulse of"), std::string::npos);

  scope.sim.errors.clear();
  ShiftInBits(5);
  FlushCommands();
  ASSERT_EQ(scope.sim.errors.size(), 1u);
  EXPECT_NE(scope.sim.errors[0].find("line 5 clear"), std::string::npos);
  Leave();

  scope.sim.errors.clear();
  Enter(true);
  Step();
  Step();
  Read(1);  // the EM78P458 has two option words
  Leave();
  ASSERT_EQ(scope.sim.errors.size(), 1u);
  EXPECT_NE(scope.sim.errors[0].find("read at no word of the option words"), std::string::npos);
}

// A program pulse at a VDD below the programming supply leaves the word.
TEST_F(Em78SerialTest, APulseAtReadingSupplyProgramsNothing) {
  auto chip = Seat(kSerial[7]);
  SimulatorFaultsExpected faults("pulse at 3.3 V");
  SetVccLevel(3300);
  Enter(false);
  Write(0);
  Leave();
  FlushCommands();
  EXPECT_EQ(chip->program[0], kEm78Blank);
  ASSERT_EQ(scope.sim.errors.size(), 1u);
  EXPECT_NE(scope.sim.errors[0].find("needs 4000 mV"), std::string::npos);
}

class Em78PortTest : public testing::Test {
 protected:
  Em78PortTest() : scope(3000, "4.00") { scope.Assume(3000, "4.00"); }

  std::shared_ptr<Em78Otp> Seat() {
    const std::string saved = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    LoadFpgaBitstream("em78p451.bit");
    ProgramFolder = saved;
    auto chip = std::dynamic_pointer_cast<Em78Otp>(MakeSimChipByName("EM78P451"));
    scope.sim.InsertChip(chip, SimChipPlace(*chip, 3000).row);
    SetGndPin(1);
    SetVccLevel(5000);
    SetVppLevel(12000);
    return chip;
  }

  void Step() {
    for (int k = 0; k < 2; ++k) {
      ClearControlLine(1);
      SetControlLine(1);
    }
  }
  // The area on port 0 as VPP rises (2: the option word), then one step.
  void Enter(uint8_t area) {
    SetVccPin(38);
    ClearControlLine(3);
    ClearControlLine(2);
    ClearControlLine(4);
    SetControlLine(1);
    WritePort(0, area);
    PutCmd1(0x1B);
    SetVppPin(2);
    PutCmd1(0x1B);
    Step();
    FlushCommands();
  }
  void Leave() {
    SetVppPin(0);
    SetVccPin(0);
  }
  void Write(uint16_t w) {
    WritePort(0, uint8_t(w >> 7));
    SetControlLine(2);
    WritePort(0, uint8_t(w & 0x7F));
    SetControlLine(4);
    PutCmd1(0x19);
    ClearControlLine(4);
    ClearControlLine(2);
    Step();
  }
  std::vector<uint16_t> Read(int count) {
    SetControlLine(3);
    for (int k = 0; k < count; ++k) {
      SetControlLine(2);
      PutCmd1(0x01);
      ClearControlLine(2);
      PutCmd1(0x01);
      Step();
    }
    uint8_t reply[64];
    ReadReply64(reply);
    ClearControlLine(3);
    std::vector<uint16_t> words;
    for (int k = 0; k < count; ++k) words.push_back(uint16_t((reply[2 * k + 1] & 0x3F) << 7 | (reply[2 * k] & 0x7F)));
    return words;
  }

  SimLinkScope scope;
};

TEST_F(Em78PortTest, WordsAndTheOptionWordTravelInTwoPartsOverPort0) {
  auto chip = Seat();
  chip->faults.program.push_back({3, 0x0080, 0x0000});  // bit 7: the high part's lowest bit
  const std::vector<uint16_t> words = {0x1ABC, 0x0001, 0x1000, 0x1FFF, 0x0155};
  Enter(0);
  for (uint16_t w : words) Write(w);
  Leave();
  Enter(2);
  Write(0x1EFF);
  Leave();
  Enter(0);
  const std::vector<uint16_t> back = Read(6);
  Leave();
  EXPECT_EQ(back, (std::vector<uint16_t>{0x1ABC, 0x0001, 0x1000, 0x1F7F, 0x0155, 0x1FFF}));
  Enter(2);
  EXPECT_EQ(Read(1)[0], 0x1EFF);
  Leave();
  EXPECT_EQ(chip->options[0], 0x1EFF);
  EXPECT_EQ(chip->program[0], 0x1ABC);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();

  Enter(2);
  Write(0x1CFF);  // PTB, bit 9, at 0
  Leave();
  Enter(0);
  EXPECT_EQ(Read(1)[0], 0);
  Leave();
}

TEST(Em78Placement, TheEm78p153SitsFromRow8BelowModel3000) {
  auto chip = MakeSimChipByName("em78p153");
  ASSERT_TRUE(chip);
  EXPECT_EQ(SimChipPlace(*chip, 2005).row, 8);
  EXPECT_EQ(SimChipPlace(*chip, 3000).row, 14);
  EXPECT_EQ(SimChipPlace(*MakeSimChipByName("EM78P458"), 3000).row, 11);
  EXPECT_EQ(SimChipPlace(*MakeSimChipByName("EM78P447SB"), 3000).row, 7);
}

// The firmware-5 maps: the maker's em78p458 text and ours, each recognised as
// its configuration.
TEST(Em78PinMaps, TheMapsAreRecognised) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"f=9,bx=0,19,18,21,22,23,20,dir13=23,sdo=18,gnd=22,26,hi=15,", "em78p458"},
      {"f=9,bx=0,17,18,19,34,20,21,dir13=20,sdo=18,gnd=34,8,hi=10,", "em78p447"},
      {"f=9,bx=0,17,18,19,15,20,21,dir13=20,sdo=18,gnd=15,25,34,8,hi=16,10,", "em78p156"},
      {"f=9,bx=0,12,13,28,14,29,31,32,27,dir13=29,sdo=13,gnd=14,11,hi=30,", "em78p153"},
      {"f=9,bx=0,18,19,22,20,23,25,26,21,dir13=23,sdo=19,gnd=20,17,hi=24,", "em78p153std"},
      {"f=0,y0=28,29,30,31,32,33,34,y1=13,14,36,40,gnd=2,38,hi=1,", "em78p451"},
  };
  for (const auto& c : cases) {
    PinMapRecord map;
    ASSERT_TRUE(ParsePinMap(c.text, map)) << c.text;
    const auto blocks = PinMapBlocks(map);
    EXPECT_EQ(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), c.name) << c.text;
  }
  // The maker's map, sent as firmware 6 sends it, loads the serial engine.
  SimLinkScope scope(3000, "6.00");
  scope.Assume(3000, "6.00");
  LoadFpgaBitstream("em78p458.bit");
  EXPECT_EQ(scope.sim.ConfigurationName(), "em78p458");
}

}  // namespace
