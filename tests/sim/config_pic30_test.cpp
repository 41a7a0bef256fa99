// The dsPIC30 engine with a dsPIC30F model behind it: frames written into the
// ports and strobed by control line 1 reach the chip; REGOUT replies come back
// through 0x03 and 0x04. Firmware 4 loads the stand-in file, firmware 5 and 6
// the pin maps.
#include "sim/config_pic30.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/cable_board.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/dspic30.h"
#include "support/sim_link.h"

namespace {

constexpr uint32_t kNop = 0x000000;

// Puts the literal in bits 4 to 19 and the register number in the low four bits, so `w` must be 0
// to 15: MovLit(0x4001, 10) gives 0x24001A.
uint32_t MovLit(uint16_t literal, int w) { return 0x200000 | uint32_t(literal) << 4 | uint32_t(w); }

// One placement to test. A null `map` makes Enter load the bitstream file instead. The three pin
// numbers are what Enter passes to the supply calls, and `row` counts program words, so it is a
// multiple of 32.
struct Case {
  const char* configuration;
  const char* firmware;
  const char* chip;
  const char* map;  // firmware 5 and later
  int vpp, vcc, gnd;
  uint32_t row;     // a row to program and read back
};

// The constructor seats the chip, Enter loads the configuration and powers it, the tests send
// frames, and Leave takes the supplies away. Replies gather in order, two bytes for each Regout,
// until the test reads them.
class Pic30Wire : public testing::TestWithParam<Case> {
 protected:
  Pic30Wire() : scope(3000, GetParam().firmware), sim(scope.sim) {
    scope.Assume(3000, GetParam().firmware);
    // ProgramFolder is a global, so the destructor puts the old value back for later tests.
    saved_ = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    if (std::string(GetParam().configuration).ends_with("44")) {
      seated = Dspic30InAdapter44(std::make_shared<Dspic30>(*FindDspic30Part(GetParam().chip)), true);
    } else {
      seated = MakeSimChipByName(GetParam().chip);
    }
    // `chip` points at the model itself, inside the board if there is one. It owns nothing:
    // `seated` keeps the model alive.
    if (auto* board = dynamic_cast<CableBoard*>(seated.get())) {
      chip = static_cast<Dspic30*>(&board->chip());
      sim.InsertChip(seated, 1);
    } else {
      chip = static_cast<Dspic30*>(seated.get());
      const SimSocketPlace place = SimChipPlace(*seated, sim.model);
      sim.InsertChip(seated, place.row, 0, place.turned);
    }
  }
  ~Pic30Wire() override { ProgramFolder = saved_; }

  // The first character stands for the major version: "4.00" needs the filler commands, "5.00" and
  // "6.00" do not.
  bool Fillers() const { return GetParam().firmware[0] < '5'; }
  void Frame(uint8_t command, uint32_t operand) {
    WritePort(0, command);
    WritePort(1, uint8_t(operand));
    WritePort(3, uint8_t(operand >> 8));
    WritePort(4, uint8_t(operand >> 16));
    SetControlLine(1);
    WritePort(5, 0);
    ClearControlLine(1);
    if (Fillers()) PutCmd1(0x00), PutCmd1(0x00);
  }
  void Six(std::initializer_list<uint32_t> ops) {
    for (uint32_t op : ops) Frame(0, op);
  }
  // The register number is added to the first instruction, which puts that register where command
  // 1 can read it. 0x03 and 0x04 then add its low and high byte to the reply.
  void Regout(int w) {
    Six({0x883C20u + uint32_t(w), kNop});
    SetControlLine(3);
    Frame(1, 0xFFFFFF);
    PutCmd1(0x1D);
    PutCmd1(0x03);
    PutCmd1(0x04);
    ClearControlLine(3);
    Six({kNop});
  }
  void Enter() {
    const Case& c = GetParam();
    if (c.map) {
      LoadPinMap(c.map);
    } else {
      LoadFpgaBitstream(std::string(c.configuration) + ".bit");
    }
    ASSERT_EQ(sim.ConfigurationName(), c.configuration);
    // Both supplies are off while their levels change. VCC then comes up before VPP, and 0x1A lets
    // 1 ms pass before the first frame.
    SetVppPin(0);
    SetGndPin(c.gnd);
    SetVccLevel(5000);
    SetVppLevel(12000);
    LeavePinTestMode();
    SetVccPin(0);
    PutCmd1(0x1B);
    SetControlLine(2);
    ClearControlLine(3);
    SetControlLine(4);
    SetVccPin(c.vcc);
    SetVppPin(c.vpp);
    PutCmd1(0x1A);
    Six({kNop, kNop, 0x040100, kNop});
  }
  // VPP goes before VCC, the reverse of Enter.
  void Leave() {
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }

  SimLinkScope scope;
  // Bound to `scope.sim`, so `scope` must stay declared above it: members are initialised in
  // declaration order.
  SimProgrammer& sim;
  std::shared_ptr<SimChip> seated;
  Dspic30* chip = nullptr;

 private:
  std::string saved_;
};

TEST_P(Pic30Wire, IdentificationComesBackThroughRegout) {
  Enter();
  Six({MovLit(0xFF, 0), 0x880190, 0xEB0300, 0xEB0380});
  // The setup frames stay outside the loop, so the second pass reads on from the first: device ID
  // in reply bytes 0 and 1, revision in 2 and 3.
  for (int twice = 0; twice < 2; ++twice) {
    Six({0xBA0BB6, kNop, kNop});
    Regout(0);
    Six({0x040100, kNop});
  }
  FlushCommands();
  ReadReply64(ReplyBuffer);
  Leave();
  const Dspic30Part& p = chip->part();
  EXPECT_EQ(ReplyBuffer[0], p.deviceId & 0xFF);
  EXPECT_EQ(ReplyBuffer[1], p.deviceId >> 8);
  EXPECT_EQ(ReplyBuffer[2], p.revision & 0xFF);
  EXPECT_EQ(ReplyBuffer[3], p.revision >> 8);
  EXPECT_EQ(sim.errors, std::vector<std::string>{});
}

// One row programmed from W0-W5 and read back by the packed four-word reads.
TEST_P(Pic30Wire, ARowIsProgrammedAndReadBack) {
  const uint32_t row = GetParam().row;
  std::vector<uint32_t> words(32);
  // All three bytes change from word to word (0x5A0000, 0x5B0203, 0x5C0406), so a swapped byte or
  // word shows up.
  for (uint32_t k = 0; k < 32; ++k) words[k] = (0x5A0000 + k * 0x010203) & 0xFFFFFF;
  Enter();
  // A program word takes two address units, so the address is 2 * row, split into row >> 15 and
  // the low 16 bits. Row 32832 gives 1 and 0x0080.
  Six({MovLit(0x4001, 10), 0x883B0A, MovLit(uint16_t(row >> 15), 0), 0x880190, MovLit(uint16_t(2 * row), 7)});
  for (uint32_t k = 0; k < 32; k += 4) {
    const uint32_t* w = &words[k];
    // Four 24-bit words fit six registers, with the high bytes of each pair sharing one. The first
    // two words, 0x5A0000 and 0x5B0203, become 0x0000, 0x5B5A, 0x0203.
    const uint16_t packed[6] = {uint16_t(w[0]), uint16_t((w[1] >> 16) << 8 | w[0] >> 16), uint16_t(w[1]),
                                uint16_t(w[2]), uint16_t((w[3] >> 16) << 8 | w[2] >> 16), uint16_t(w[3])};
    for (int n = 0; n < 6; ++n) Six({MovLit(packed[n], n)});
    Six({0xEB0300, kNop});
    // Each pass moves two of the four words, and the second goes on where the first stopped.
    for (int twice = 0; twice < 2; ++twice) {
      Six({0xBB0BB6, kNop, kNop, 0xBBDBB6, kNop, kNop, 0xBBEBB6, kNop, kNop, 0xBB1BB6, kNop, kNop});
    }
  }
  Six({0x200558, 0x883B38, 0x200AA9, 0x883B39, 0xA8E761, kNop, kNop, kNop, kNop});
  // Two waits of 1 ms give the row its programming time before the next frames end the write.
  PutCmd1(0x1A);
  PutCmd1(0x1A);
  Six({0xA9E761, kNop, kNop, kNop, kNop, 0x040100, kNop});
  FlushCommands();
  // Read the first four words back.
  Six({MovLit(uint16_t(row >> 15), 0), 0x880190, MovLit(uint16_t(2 * row), 6)});
  Six({0xEB0380, 0xBA1B96, kNop, kNop, 0xBADBB6, kNop, kNop, 0xBADBD6, kNop, kNop, 0xBA1BB6, kNop, kNop, 0xBA1B96, kNop,
       kNop, 0xBADBB6, kNop, kNop, 0xBADBD6, kNop, kNop, 0xBA0BB6, kNop, kNop});
  // Six registers make twelve reply bytes, register n in bytes 2n and 2n + 1.
  for (int n = 0; n < 6; ++n) Regout(n);
  Six({0x040100, kNop});
  FlushCommands();
  ReadReply64(ReplyBuffer);
  Leave();
  const uint8_t* r = ReplyBuffer;
  // Undoes the packing: bytes 2 and 3 are the high bytes of words 0 and 1. The reply starts 00 00
  // 5A 5B 03 02, so word 1 is put together from bytes 3, 5 and 4.
  EXPECT_EQ(uint32_t(r[2]) << 16 | r[1] << 8 | r[0], words[0]);
  EXPECT_EQ(uint32_t(r[3]) << 16 | r[5] << 8 | r[4], words[1]);
  EXPECT_EQ(uint32_t(r[8]) << 16 | r[7] << 8 | r[6], words[2]);
  EXPECT_EQ(uint32_t(r[9]) << 16 | r[11] << 8 | r[10], words[3]);
  // Only four words come back over the wire; the row's last word is checked in the model, which
  // shows that the final group landed too.
  EXPECT_EQ(chip->program[row + 31], words[31]);
  EXPECT_EQ(sim.errors, std::vector<std::string>{});
}

// The firmware 4 cases have no map. Only the row at 32768 + 64 makes the upper address part
// nonzero. The configuration name becomes the test name, so it must be unique here.
INSTANTIATE_TEST_SUITE_P(
    Placements, Pic30Wire,
    testing::Values(Case{"pic30dip28", "4.00", "DSPIC30F2010", nullptr, 7, 26, 25, 4096 - 32},
                    Case{"pic30dip40", "5.00", "DSPIC30F4011", "f=22,sck=25,sdi=26,gnd=32,31,1,rx=28,", 1, 32, 31, 8192},
                    Case{"pic30isp", "6.00", "DSPIC30F6014A-ISP", "f=22,sck=23,sdi=24,gnd=21,22,rx=28,", 22, 21, 0,
                         32768 + 64},
                    Case{"pic30qfp44", "4.00", "dsPIC30F4013", nullptr, 22, 11, 10, 0}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.configuration); });

// The 44-pin parts sit in the adapter rather than the socket.
TEST(Pic30Adapter, TheQfpAdapterCarriesTheFortyPinDie) {
  auto board = Dspic30InAdapter44(std::make_shared<Dspic30>(*FindDspic30Part("dsPIC30F4013")), true);
  const auto& wiring = static_cast<CableBoard&>(*board).wiring();
  EXPECT_EQ(wiring.vccSocketPin, 11);
  EXPECT_EQ(wiring.lines.size(), 5u);
}

// A REGOUT needs control line 3, and line 3 belongs to REGOUT alone.
TEST(Pic30Engine, LineThreeAndTheRegoutCommandGoTogether) {
  SimLinkScope scope(3000, "6.00");
  scope.Assume(3000, "6.00");
  scope.sim.SetConfiguration(MakePic30Configuration("pic30dip28"));
  WritePort(0, 1);
  SetControlLine(1);
  ClearControlLine(1);
  PutCmd1(0x03);
  FlushCommands();
  ASSERT_EQ(scope.sim.errors.size(), 2u);
  EXPECT_EQ(scope.sim.errors[0], "command 0x1 without control line 3 in pic30dip28");
  EXPECT_EQ(scope.sim.errors[1], "0x03 without a REGOUT frame in pic30dip28");
}

TEST(Pic30PinMaps, EachMapIsLearnedAsItsConfiguration) {
  SimLinkScope scope(3000, "5.00");
  scope.Assume(3000, "5.00");
  const std::pair<const char*, const char*> cases[] = {
      {"f=22,sck=23,sdi=24,gnd=26,25,7,rx=28,", "pic30dip28"},
      {"f=22,sck=25,sdi=26,gnd=32,31,1,rx=28,", "pic30dip40"},
      {"f=22,sck=23,sdi=24,gnd=21,22,rx=28,", "pic30isp"},
      {"f=22,sck=16,sdi=19,gnd=11,10,22,rx=28,", "pic30plcc44"},
      {"f=22,sck=4,sdi=5,gnd=11,10,22,rx=28,", "pic30qfp44"},
  };
  // The maps are loaded one after another in the same scope, so each must replace the one before
  // it.
  for (const auto& [text, learned] : cases) {
    LoadPinMap(text);
    EXPECT_EQ(scope.sim.ConfigurationName(), learned) << text;
  }
  EXPECT_TRUE(scope.sim.errors.empty());
}

}  // namespace
