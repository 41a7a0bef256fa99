// The newer mid-range flash PICs (16F88x, 16F91x, 16F72x) and the enhanced
// mid-range parts (16F1xxx, 12F1822/1840) behind the programmer's ICSP engine:
// VPP-first entry, bulk erases by the PC, words written through the latches
// with End Programming after each, configuration and data memory, and the
// rules the chips enforce.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/cable_board.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/pic_enhanced.h"
#include "sim/chips/pic_midrange.h"
#include "support/sim_link.h"

namespace {

struct Seating {
  const char* chip;       // catalogue name
  const char* bitstream;  // stand-in file
  int vpp, vcc, gnd;
  int vppMv;
};

const Seating kDip40{"", "pic16dip40.bit", 1, 32, 31, 11000};  // inside the 16F88x's 10-12 V

class Pic16FLatchedIcspTest : public testing::Test {
 protected:
  Pic16FLatchedIcspTest() : scope(3000, "4.00") { scope.Assume(3000, "4.00"); }

  std::shared_ptr<PicMidrange> Seat(const Seating& s) {
    const std::string saved = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    LoadFpgaBitstream(s.bitstream);
    ProgramFolder = saved;
    std::shared_ptr<SimChip> seated = MakeSimChipByName(s.chip);
    std::shared_ptr<PicMidrange> chip = std::dynamic_pointer_cast<PicMidrange>(seated);
    if (auto* board = dynamic_cast<CableBoard*>(seated.get())) {
      chip = std::dynamic_pointer_cast<PicMidrange>(std::shared_ptr<SimChip>(seated, &board->chip()));
    }
    const SimSocketPlace place = SimChipPlace(*seated, scope.sim.model);
    scope.sim.InsertChip(seated, place.row, 0, place.turned);
    SetGndPin(s.gnd);
    SetVppLevel(s.vppMv);
    seating = s;
    return chip;
  }

  // Clock and data low, VPP, then VDD.
  void Enter(int mv = 5000) {
    PutCmd1(0x34);
    SetVppPin(seating.vpp);
    WriteRegister(0x14, 0x84);
    SetVccLevel(mv);
    SetVccPin(seating.vcc);
    FlushCommands();
  }
  void Leave() {
    SetVppPin(0);
    SetVccPin(0);
  }
  static void Load(uint8_t command, uint16_t word) {
    PutCmd4(0x33, command, uint8_t(2 * word), uint8_t((2 * word) >> 8));
  }
  static void Command(uint8_t command) { PutCmd2(0x31, command); }
  // Load, internally timed Begin Programming, the waits, End Programming, Increment.
  static void ProgramWord(uint8_t load, uint16_t word, int shortWaits) {
    Load(load, word);
    Command(0x08);
    for (int k = 0; k < shortWaits; ++k) PutCmd1(0x1A);
    Command(0x0A);
    Command(0x06);
  }
  void Erase(uint8_t command, bool fromConfiguration) {
    Enter();
    if (fromConfiguration) Load(0x00, 0x3FFF);
    Command(command);
    PutCmd1(0x1B);
    FlushCommands();
    Leave();
  }
  // Up to 32 words or bytes from the PC on.
  static std::vector<uint16_t> Read(uint8_t command, int count) {
    for (int k = 0; k < count; ++k) {
      PutCmd2(0x32, command);
      Command(0x06);
    }
    ReadReply64(ReplyBuffer);
    std::vector<uint16_t> words;
    for (int k = 0; k < count; ++k) words.push_back(uint16_t(ReplyBuffer[2 * k] | ReplyBuffer[2 * k + 1] << 8));
    return words;
  }
  std::vector<std::string> TakeErrors() {
    std::vector<std::string> errors = scope.sim.errors;
    scope.sim.errors.clear();
    return errors;
  }

  Seating seating{};
  SimLinkScope scope;
};

// Each family at the pins its placement drives: erased from configuration
// memory, program words, IDs, configuration words and data written one word
// at a time and read back; the factory calibration survives both.
TEST_F(Pic16FLatchedIcspTest, EachFamilyRoundTripsAtItsPins) {
  const Seating cases[] = {
      {"PIC16F887", "pic16dip40.bit", 1, 32, 31, 11000},
      {"PIC16F883", "pic16dip28.bit", 7, 26, 25, 11000},
      {"PIC16F917", "pic16dip40.bit", 1, 32, 31, 12700},
      {"PIC16F946", "pic16isp.bit", 22, 21, 0, 12700},
      {"PIC16F726", "pic16dip28.bit", 7, 26, 25, 8500},
      {"PIC16F1937", "pic16dip40.bit", 1, 32, 31, 8500},
      {"PIC16F1827", "pic16dip18.bit", 15, 25, 16, 8500},
      {"PIC16F1823", "pic16dip14.bit", 30, 27, 14, 8500},
      {"PIC12F1840", "pic16dip08.bit", 20, 17, 24, 8500},
      {"PIC16F1947-ISP", "pic16isp.bit", 22, 21, 0, 8500},
  };
  for (const Seating& s : cases) {
    SCOPED_TRACE(s.chip);
    std::shared_ptr<PicMidrange> chip = Seat(s);
    ASSERT_NE(chip, nullptr);
    const PicMidrangePart& part = chip->part();
    chip->program[40] = 0x0123;
    chip->ids[1] = 0x0005;
    chip->config = 0x0000;
    chip->faults.words.push_back({17, 0x0004, 0x0000});
    const uint16_t calibration = chip->Word(part.calibrationAddress);

    Erase(0x09, true);
    EXPECT_EQ(chip->program[40], 0x3FFF);
    EXPECT_EQ(chip->ids[1], 0x3FFF);
    EXPECT_EQ(chip->Word(part.configAddress), 0x3FFF);

    std::vector<uint16_t> words;
    for (int k = 0; k < 24; ++k) words.push_back(uint16_t(0x2A5F ^ (k * 0x111)));
    Enter();
    for (uint16_t w : words) ProgramWord(0x02, w, 3);
    FlushCommands();
    Leave();
    Enter(4400);
    std::vector<uint16_t> expected = words;
    expected[17] &= ~0x0004;
    EXPECT_EQ(Read(0x04, 24), expected);
    Leave();

    // IDs, three reserved or fixed words, then the part's configuration words
    // (the calibration words after them are the factory's).
    Enter();
    Load(0x00, 0x3FFF);
    std::vector<uint16_t> config = {0x0001, 0x0002, 0x0003, 0x0004, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFE};
    if (part.config2Address) config.push_back(0x3EFF);
    for (uint16_t w : config) ProgramWord(0x02, w, 6);
    FlushCommands();
    Leave();
    Enter(4400);
    Load(0x00, 0x3FFF);
    const std::vector<uint16_t> read = Read(0x04, 10);
    Leave();
    EXPECT_EQ(std::vector<uint16_t>(read.begin(), read.begin() + 4), std::vector<uint16_t>(config.begin(), config.begin() + 4));
    EXPECT_EQ(read[6], uint16_t(part.deviceId | part.revision));
    EXPECT_EQ(read[7], 0x3FFE);
    EXPECT_EQ(chip->config, 0x3FFE);
    if (part.config2Address) {
      EXPECT_EQ(chip->config2, 0x3EFF);
    }
    if (part.calibration == PicCalibration::kCalibrationWord) {
      EXPECT_EQ(chip->Word(part.calibrationAddress), calibration);
      EXPECT_NE(calibration, 0x3FFF);
    }
    EXPECT_TRUE(chip->CalibrationKept());

    if (part.dataBytes) {
      Enter();
      for (int k = 0; k < 4; ++k) {
        Load(0x03, uint16_t(0xA0 + k));
        Command(0x08);
        PutCmd1(0x1B);
        Command(0x0A);
        Command(0x06);
      }
      FlushCommands();
      Leave();
      Enter(4400);
      EXPECT_EQ(Read(0x05, 4), (std::vector<uint16_t>{0xA0, 0xA1, 0xA2, 0xA3}));
      Leave();
      Erase(0x0B, false);
      EXPECT_EQ(chip->data[2], 0xFF);
    }
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    scope.sim.RemoveChip();
  }
}

// Bulk Erase Program with the PC in program memory leaves the IDs and
// configuration words; a write to a calibration word writes nothing and is
// reported.
TEST_F(Pic16FLatchedIcspTest, TheCounterDecidesWhatABulkEraseTakes) {
  for (const char* name : {"PIC16F887", "PIC16F917", "PIC16F1937"}) {
    SCOPED_TRACE(name);
    Seating s = kDip40;
    s.chip = name;
    s.vppMv = std::string(name) == "PIC16F1937" ? 8500 : 11000;
    std::shared_ptr<PicMidrange> chip = Seat(s);
    chip->program[0] = 0x0000;
    chip->ids[0] = 0x0001;
    chip->config = 0x3FFE;
    Erase(0x09, false);
    EXPECT_EQ(chip->program[0], 0x3FFF);
    EXPECT_EQ(chip->ids[0], 0x0001);
    EXPECT_EQ(chip->config, 0x3FFE);
    if (chip->part().calibration == PicCalibration::kCalibrationWord) {
      Enter();
      Load(0x00, 0x3FFF);
      for (uint32_t a = chip->part().configBase; a < chip->part().calibrationAddress; ++a) Command(0x06);
      ProgramWord(0x02, 0x0000, 6);
      FlushCommands();
      Leave();
      EXPECT_TRUE(chip->CalibrationKept());
      const std::vector<std::string> errors = TakeErrors();
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find("calibration word at " + Hex(chip->part().calibrationAddress, 4)), std::string::npos)
          << errors[0];
    }
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    scope.sim.RemoveChip();
  }
}

// Latches: a cycle writes the PC's block over what is there and leaves the
// latches blank; externally timed programming needs its time; End Programming
// inside an internally timed cycle is lost.
TEST_F(Pic16FLatchedIcspTest, LatchesAndProgrammingTimes) {
  Seating s = kDip40;
  s.chip = "PIC16F1937";
  s.vppMv = 8500;
  std::shared_ptr<PicMidrange> chip = Seat(s);
  ASSERT_EQ(chip->part().writeLatches, 8u);
  Enter();
  Load(0x02, 0x1111);  // latch 0
  Command(0x06);
  Load(0x02, 0x2222);  // latch 1
  Command(0x08);
  PutCmd1(0x1A);
  PutCmd1(0x1A);
  PutCmd1(0x1A);
  for (int k = 0; k < 8; ++k) Command(0x06);
  Load(0x02, 0x3333);  // address 9: latch 1 of the next block
  Command(0x18);
  PutCmd1(0x1A);
  PutCmd1(0x1A);
  Command(0x0A);
  Command(0x06);
  Load(0x02, 0x0000);  // address 10, held too short
  Command(0x18);
  PutCmd2(0x31, 0x0A);
  FlushCommands();
  Leave();
  EXPECT_EQ(chip->program[0], 0x1111);
  EXPECT_EQ(chip->program[1], 0x2222);
  EXPECT_EQ(chip->program[8], 0x3FFF) << "latch 0 was blank again";
  EXPECT_EQ(chip->program[9], 0x3333);
  EXPECT_EQ(chip->program[10], 0x3FFF);
  std::vector<std::string> errors = TakeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("nothing programmed"), std::string::npos) << errors[0];

  // Two short waits are shorter than a 2.5 ms cycle: End Programming and the
  // increment are lost.
  Enter();
  ProgramWord(0x02, 0x0AAA, 2);
  PutCmd1(0x1A);
  FlushCommands();
  Leave();
  errors = TakeErrors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind("PIC16F1937: command 0x0A ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("2.5 ms cycle: lost"), std::string::npos) << errors[0];
}

// Row Erase takes the PC's row; Reset Address leaves configuration memory.
TEST_F(Pic16FLatchedIcspTest, RowEraseAndResetAddress) {
  Seating s = kDip40;
  s.chip = "PIC16F1937";
  s.vppMv = 8500;
  std::shared_ptr<PicMidrange> chip = Seat(s);
  for (uint32_t a = 0; a < 64; ++a) chip->program[a] = 0x0000;
  Enter();
  Load(0x00, 0x3FFF);
  Command(0x16);
  for (int k = 0; k < 33; ++k) Command(0x06);
  Command(0x11);
  PutCmd1(0x1A);
  PutCmd1(0x1A);
  PutCmd1(0x1A);
  FlushCommands();
  Leave();
  EXPECT_EQ(chip->program[31], 0x0000);
  EXPECT_EQ(chip->program[32], 0x3FFF);
  EXPECT_EQ(chip->program[63], 0x3FFF);
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

// The low-voltage parts take MCLR to 9 V at most; the older ones need 10 V.
TEST_F(Pic16FLatchedIcspTest, ProgrammingVoltageWindows) {
  const struct {
    const char* chip;
    int vppMv;
    const char* error;
  } cases[] = {
      {"PIC16F1937", 12700, "PIC16F1937: MCLR at 12700 mV, above its 9000 mV maximum"},
      {"PIC16F727", 12700, "PIC16F727: MCLR at 12700 mV, above its 9000 mV maximum"},
      {"PIC16F887", 12700, "PIC16F887: MCLR at 12700 mV, above its 12000 mV maximum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip);
    Seating s = kDip40;
    s.chip = c.chip;
    s.vppMv = c.vppMv;
    Seat(s);
    Enter();
    Leave();
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{c.error});
    scope.sim.RemoveChip();
  }
  Seating s = kDip40;
  s.chip = "PIC16F887";
  s.vppMv = 8500;
  std::shared_ptr<PicMidrange> chip = Seat(s);
  Enter();
  EXPECT_FALSE(chip->InProgramMode());
  Leave();
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

// The power check sees each part's supply window: the 4400 mV entry level
// suits every part, 1.9 V only the low-voltage ones.
TEST_F(Pic16FLatchedIcspTest, SupplyWindows) {
  const struct {
    const char* chip;
    int mv;
    bool good;
  } cases[] = {
      {"PIC16F887", 4400, true}, {"PIC16F887", 1900, false}, {"PIC16F727", 1900, true},
      {"PIC16F1937", 4400, true}, {"PIC16F1937", 1900, true}, {"PIC16F1937", 1700, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.chip) + " " + std::to_string(c.mv));
    Seating s = kDip40;
    s.chip = c.chip;
    s.vppMv = 8500;
    Seat(s);
    SetVccLevel(c.mv);
    SetVccPin(s.vcc);
    FlushCommands();
    EXPECT_EQ(scope.sim.SupplyGood(), c.good);
    SetVccPin(0);
    FlushCommands();
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    scope.sim.RemoveChip();
  }
}

}  // namespace
