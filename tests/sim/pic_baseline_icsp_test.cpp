// Baseline PICs behind the programmer's ICSP engine, in every placement their
// configurations wire: the calibration-keeping erase, a full write and read
// back, configuration and IDs; and the firmware-5 maps of those placements.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/cable_board.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/pic_baseline.h"
#include "sim/config_pic_icsp.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

struct Placement {
  const char* chip;       // catalogue name
  const char* bitstream;  // stand-in file
  int row;
  bool turned;
  int vpp, vcc, gnd;
  uint8_t high;  // upper command bits the module sets (0xC0 on the 16F5x module)
};

class PicBaselineIcspTest : public testing::Test {
 protected:
  PicBaselineIcspTest() : scope(3000, "4.00") { scope.Assume(3000, "4.00"); }

  // Loads the placement's stand-in, seats the chip and sets the levels.
  std::shared_ptr<PicBaseline> Seat(const Placement& p) {
    const std::string saved = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    LoadFpgaBitstream(p.bitstream);
    ProgramFolder = saved;
    std::shared_ptr<SimChip> seated = MakeSimChipByName(p.chip);
    std::shared_ptr<PicBaseline> chip = std::dynamic_pointer_cast<PicBaseline>(seated);
    if (auto* board = dynamic_cast<CableBoard*>(seated.get())) {
      chip = std::dynamic_pointer_cast<PicBaseline>(std::shared_ptr<SimChip>(seated, &board->chip()));
    }
    scope.sim.InsertChip(seated, p.row, 0, p.turned);
    SetGndPin(p.gnd);
    SetVccLevel(5000);
    SetVppLevel(12700);
    placement = p;
    return chip;
  }

  // VDD, then VPP, with clock and data low.
  void Enter() {
    FlushCommands();
    PutCmd1(0x34);
    SetVccPin(placement.vcc);
    SetVppPin(placement.vpp);
    FlushCommands();
  }
  void Leave() {
    SetVppPin(0);
    SetVccPin(0);
  }
  void Icsp(uint8_t command) { PutCmd2(0x31, uint8_t(placement.high | command)); }
  void Increments(int count) {
    for (int k = 0; k < count; ++k) Icsp(0x06);
  }
  // Load, Begin Programming, two short waits (2 ms), End Programming, Increment.
  void Program(uint16_t w) {
    PutCmd4(0x33, uint8_t(placement.high | 0x02), uint8_t(2 * w), uint8_t((2 * w) >> 8));
    Icsp(0x08);
    PutCmd1(0x1A);
    PutCmd1(0x1A);
    Icsp(0x0E);
    Icsp(0x06);
    FlushCommands();
  }
  // Up to 32 words, each read then stepped over.
  std::vector<uint16_t> Read(int count) {
    for (int k = 0; k < count; ++k) {
      PutCmd2(0x32, uint8_t(placement.high | 0x04));
      Icsp(0x06);
    }
    ReadReply64(ReplyBuffer);
    std::vector<uint16_t> words;
    for (int k = 0; k < count; ++k) words.push_back(uint16_t(ReplyBuffer[2 * k] | ReplyBuffer[2 * k + 1] << 8));
    return words;
  }

  SimLinkScope scope;
  Placement placement{};
};

uint16_t Pattern(uint32_t a) { return uint16_t((a * 0x1D + 0x35) & 0xFFF); }

// Erase keeping OSCCAL (read it, erase from the configuration word, program it
// back), every other word written and read back, then the configuration word
// and the IDs, in each placement.
TEST_F(PicBaselineIcspTest, RoundTripsInEveryPlacement) {
  const Placement cases[] = {
      {"PIC12F508", "pic16dip08.bit", 17, false, 20, 17, 24, 0},
      {"PIC12F509", "pic16dip08.bit", 17, false, 20, 17, 24, 0},
      {"PIC12F510", "pic16dip08.bit", 17, false, 20, 17, 24, 0},
      {"PIC16F54", "pic16dip18.bit", 12, false, 15, 25, 16, 0xC0},
      {"PIC16F57", "pic16dip29.bit", 7, false, 34, 8, 10, 0xC0},
      {"PIC16F505", "pic16dip14.bit", 8, true, 30, 27, 14, 0},
      {"PIC16F506", "pic16dip14std.bit", 14, false, 17, 14, 27, 0},
      {"PIC10F200", "pic10f8pin.bit", 17, false, 24, 18, 23, 0},
      {"PIC10F206", "pic10f8pin.bit", 17, false, 24, 18, 23, 0},
      {"PIC10F204-SOT23", "pic10f6pin.bit", 18, false, 23, 22, 19, 0},
      {"PIC10F206-SOT23", "pic10f6pin.bit", 18, false, 23, 22, 19, 0},
      {"PIC10F206-ISP", "pic16isp.bit", 1, false, 22, 21, 0, 0},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.chip);
    std::shared_ptr<PicBaseline> chip = Seat(c);
    ASSERT_TRUE(chip);
    const int words = int(chip->part().programWords);
    const bool oscCal = chip->part().oscCal;
    for (int a = 0; a < words; ++a) chip->program[size_t(a)] = 0x000;
    if (oscCal) chip->program[size_t(words - 1)] = chip->part().factoryCalibration;
    chip->config = 0x018;  // not protected, so OSCCAL reads

    uint16_t saved = 0xFFF;
    if (oscCal) {
      Enter();
      Increments(words);
      saved = Read(1)[0];
      Leave();
    }
    Enter();
    Icsp(0x09);
    PutCmd1(0x1B);
    PutCmd1(0x1B);
    FlushCommands();
    Leave();
    EXPECT_EQ(chip->Word(chip->ConfigAddress()), 0xFFF);
    if (oscCal) {
      Enter();
      Increments(words);
      Program(saved);
      Leave();
    }
    EXPECT_TRUE(chip->CalibrationKept());

    Enter();
    Icsp(0x06);
    for (int a = 0; a < words - (oscCal ? 1 : 0); ++a) Program(Pattern(uint32_t(a)));
    Leave();
    Enter();
    Program(0x0FD);  // the configuration word
    Increments(words);
    for (uint16_t id : {0x1, 0x2, 0x3, 0x4}) Program(id);
    Leave();

    Enter();
    EXPECT_EQ(Read(1)[0], (0x0FD | ~chip->part().configImplemented) & 0xFFF) << "unimplemented bits read 1";
    std::vector<uint16_t> read;
    for (int a = 0; a < words; a += 32) {
      std::vector<uint16_t> block = Read(std::min(32, words - a));
      read.insert(read.end(), block.begin(), block.end());
    }
    EXPECT_EQ(Read(4), (std::vector<uint16_t>{0x1, 0x2, 0x3, 0x4}));
    Leave();
    for (int a = 0; a < words - (oscCal ? 1 : 0); ++a) ASSERT_EQ(read[size_t(a)], Pattern(uint32_t(a))) << a;
    if (oscCal) { EXPECT_EQ(read.back(), chip->part().factoryCalibration); }
    EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
    scope.sim.errors.clear();
    scope.sim.RemoveChip();
  }
}

// A word held one short wait (1 ms) is not programmed, and the simulator says so.
TEST_F(PicBaselineIcspTest, OneShortWaitIsShortOfTheProgrammingTime) {
  std::shared_ptr<PicBaseline> chip = Seat({"PIC12F508", "pic16dip08.bit", 17, false, 20, 17, 24, 0});
  Enter();
  Icsp(0x06);
  PutCmd4(0x33, 0x02, 0x00, 0x00);
  Icsp(0x08);
  PutCmd1(0x1A);
  Icsp(0x0E);
  Icsp(0x06);
  FlushCommands();
  Leave();
  EXPECT_EQ(chip->program[0], 0xFFF);
  ASSERT_EQ(scope.sim.errors.size(), 1u);
  EXPECT_EQ(scope.sim.errors[0].rfind("PIC12F508: programming held 1.0", 0), 0u) << scope.sim.errors[0];
  scope.sim.errors.clear();
}

// The firmware-5 maps of the baseline placements: VDD, VSS and MCLR in the low
// list (the cable has no VSS line), each recognised as its configuration.
TEST(PicBaselinePinMaps, TheMapsOfThePlacementsAreRecognised) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"f=22,sck=20,sdi=21,gnd=18,23,24,", "pic10f8pin"},
      {"f=22,sck=20,sdi=18,gnd=22,19,23,", "pic10f6pin"},
      {"f=22,sck=22,sdi=23,gnd=8,10,34,", "pic16dip29"},
      {"f=22,sck=23,sdi=24,gnd=21,22,", "pic16isp"},
  };
  for (const auto& c : cases) {
    PinMapRecord map;
    ASSERT_TRUE(ParsePinMap(c.text, map)) << c.text;
    const auto blocks = PinMapBlocks(map);
    EXPECT_EQ(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), c.name) << c.text;
  }
}

}  // namespace
