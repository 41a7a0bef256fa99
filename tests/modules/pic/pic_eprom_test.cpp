// The EPROM and OTP PIC modules P16C61, P16CXXX (14-bit) and P16C505, P12C508
// (12-bit) against the simulated programmer: the pulses a word gets, the
// configuration word on the wire, the placements and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/pic/pic_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/pic_baseline.h"

namespace {

// The pulse waits (0x19) between each Begin Programming (31 08) and its End
// Programming (31 0E); -1 for a word whose pulses met another command.
std::vector<int> PulsesPerWord(const SimProgrammer& sim) {
  std::vector<int> pulses;
  int n = -1;
  for (const std::string& line : sim.trace) {
    if (line == "icsp 0x08") {
      n = 0;
    } else if (n >= 0 && line == "wait 0x19") {
      ++n;
    } else if (n >= 0 && line == "icsp 0x0E") {
      pulses.push_back(n);
      n = -1;
    } else if (n >= 0) {
      pulses.push_back(-1);
      n = -1;
    }
  }
  return pulses;
}

bool WritesHold(const SimProgrammer& sim, const std::vector<uint8_t>& bytes) {
  for (const auto& write : sim.writes)
    if (std::search(write.begin(), write.end(), bytes.begin(), bytes.end()) != write.end()) return true;
  return false;
}

// The data frame of the last load: the 14- or 12-bit word shifted up by one.
std::string LastLoad(const SimProgrammer& sim) {
  const std::vector<std::string> loads = sim.TraceWith("icsp 0x02 load ");
  return loads.empty() ? "" : loads.back().substr(std::string("icsp 0x02 load ").size());
}

// Every word gets the pulses of its unit: the speed box's item + 1 in P16C61
// and P12C508, two in P16CXXX, one in P16C505; the factory's OSCCAL of the
// 12-bit parts is not written.
TEST(PicEpromModules, EveryWordGetsItsUnitsPulses) {
  const struct {
    const char* name;
    const char* tail;
    int speed;  // Options [129]; -1 the box is not there
    int pulses;
    size_t words;
  } cases[] = {
      {"PIC16C620", "P16C61 9", 0, 1, 512},
      {"PIC16C620", "P16C61 9", 1, 2, 512},
      {"PIC16C620", "P16C61 9", 2, 3, 512},
      {"PIC16C620(200us)", "P16CXXX 9 fla=512 pkg=18 cfg=2", -1, 2, 512},
      {"PIC16C505", "P16C505 1 cfg=0", -1, 1, 1023},
      {"PIC12C508", "P12C508 1 cfg=0", 0, 1, 511},
      {"PIC12C508", "P12C508 1 cfg=0", 1, 2, 511},
      {"PIC12C508", "P12C508 1 cfg=0", 2, 3, 511},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tail) + " speed " + std::to_string(c.speed));
    PicSession session;
    ASSERT_TRUE(session.Select(c.name, c.tail));
    if (c.speed >= 0) Options[129] = c.speed;
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    const std::vector<int> pulses = PulsesPerWord(session.sim);
    EXPECT_EQ(pulses.size(), c.words);
    EXPECT_TRUE(std::all_of(pulses.begin(), pulses.end(), [&](int n) { return n == c.pulses; }));
    EXPECT_TRUE(session.PowerIsOff());
  }
  // A speed the box has not got sends nothing.
  PicSession session;
  ASSERT_TRUE(session.Select("PIC16C620", "P16C61 9"));
  Options[129] = 3;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_TRUE(session.sim.writes.empty());
}

// P12C508 sends the configuration word with bits 5 and up set (0x0E goes as
// 0xFFEE: data bytes DC FF) and logs the word as a read shows it, not the
// sign-extended value.
TEST(PicEpromModules, P12c508SendsTheConfigurationWithItsUnusedBitsSet) {
  PicSession session;
  auto chip = std::make_shared<PicBaseline>(*FindPicBaselinePart("PIC12C508"));
  const SimSocketPlace place = SimChipPlace(*chip, session.sim.model);
  session.sim.InsertChip(chip, place.row, 0, place.turned);
  ASSERT_TRUE(session.Select("PIC12C508", "P12C508 1 cfg=0"));
  Options[0] = 0x0E;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_TRUE(WritesHold(session.sim, {0x33, 0x02, 0xDC, 0xFF}));
  EXPECT_EQ(session.ui.LastLog(), "ee OK");
  EXPECT_EQ(PulsesPerWord(session.sim), std::vector<int>(5, 2)) << "configuration and four IDs, Стандартная";
}

// The grid rows of every P16CXXX group sit on the chip's bits, and a row
// cleared in the grid clears that bit of the word sent; the IDs go first,
// one digit a word with the next above it.
TEST(PicEpromModules, P16cxxxGridRowsAreTheChipsBits) {
  const std::vector<std::vector<int>> groups = {
      {0, 1, 2, 3, 4},
      {0, 1, 2, 3, 4, 5, 6, 7},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
      {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
  };
  for (size_t cfg = 0; cfg < groups.size(); ++cfg) {
    SCOPED_TRACE(cfg);
    PicSession session;
    ASSERT_TRUE(session.Select("PIC16C64(200us)", "P16CXXX 1 fla=2048 pkg=40 cfg=" + std::to_string(cfg)));
    std::vector<int> bits;
    for (const ConfigRow& row : session.described.rows) bits.push_back(row.bit);
    EXPECT_EQ(bits, groups[cfg]);
    for (int bit : bits) {
      Options[0] = int32_t(0xFFFFFFFFu & ~(1u << bit));
      Options[64] = 0x1234;
      session.sim.ClearRecord();
      EXPECT_EQ(session.Run(kOpWriteConfig), 1) << "an empty socket reads nothing back";
      EXPECT_EQ(LastLoad(session.sim), Hex(uint32_t(0x3FFF & ~(1u << bit)) << 1, 4)) << bit;
    }
    const std::vector<std::string> loads = session.sim.TraceWith("icsp 0x02 load ");
    ASSERT_EQ(loads.size(), 8u);
    const char* const ids[] = {"0x0002", "0x0024", "0x0046", "0x0068", "0x7FFE", "0x7FFE", "0x7FFE"};
    for (size_t k = 0; k < 7; ++k) EXPECT_EQ(loads[k], std::string("icsp 0x02 load ") + ids[k]) << k;
    EXPECT_EQ(session.sim.TraceWith("icsp 0x00 load ").size(), 2u) << "Load Configuration first, and for the read-back";
  }
}

// P16C61's configuration word takes its oscillator bits from the box.
TEST(PicEpromModules, P16c61MergesTheOscillatorBox) {
  PicSession session;
  ASSERT_TRUE(session.Select("PIC16C61", "P16C61 8"));
  Options[0] = 0x3FF8;
  Options[128] = 2;  // HS
  EXPECT_EQ(session.Run(kOpWriteConfig), 1) << "an empty socket reads nothing back";
  EXPECT_EQ(LastLoad(session.sim), Hex(uint32_t(0x3FFA) << 1, 4));
}

// Where the package or model puts the chip: the adapters' pins whatever the
// row says, P16C505's row + 10 from model 3100.
TEST(PicEpromModules, PlacementsRouteTheSuppliesToTheChipsPins) {
  const struct {
    const char* name;
    const char* tail;
    int32_t model;
    const char* configuration;
    int vpp, vcc, gnd;
    int32_t chipIndex;
  } cases[] = {
      {"PIC16C61*P44", "P16C61 8", 3000, "pic16plcc44", 22, 11, 10, 8},
      {"PIC16C62*Q44", "P16C61 12", 3000, "pic16qfp44", 22, 11, 10, 12},
      {"PIC16C62", "P16C61 12", 3000, "pic16dip28c", 7, 26, 25, 12},
      {"PIC16C77", "P16C61 16", 3000, "pic16dip40c", 1, 32, 31, 16},
      {"PIC16C770", "P16CXXX 11 fla=2048 pkg=20 cfg=3", 3000, "pic16dip20", 14, 26, 15, 11},
      {"PIC12C671", "P16CXXX 8 fla=1024 pkg=8 cfg=4", 3000, "pic16dip08", 20, 17, 24, 8},
      {"PIC16C505", "P16C505 1 cfg=0", 3000, "pic16dip14", 30, 27, 14, 1},
      {"PIC16C505", "P16C505 1 cfg=0", 3100, "pic16dip14std", 17, 14, 27, 11},
      {"PIC12C509", "P12C508 2 cfg=0", 3100, "pic16dip08", 20, 17, 24, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.model));
    PicSession session(c.model);
    ASSERT_TRUE(session.Select(c.name, c.tail));
    EXPECT_EQ(ChipIndex, c.chipIndex);
    EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
    EXPECT_EQ(ChipInfo[gndPin], c.gnd);
    session.sim.ClearRecord();
    session.Run(kOpWriteConfig);  // an empty socket: the read-back may fail, the routing is the same
    EXPECT_TRUE(session.PowerIsOff());
    const auto routed = [&](const char* param, int pin) {
      return session.sim.TraceWith(std::string("param ") + param + " = " + Hex(uint32_t(pin))).size();
    };
    EXPECT_GE(routed("0x14", c.vpp), 1u);
    EXPECT_GE(routed("0x15", c.vcc), 1u);
    EXPECT_GE(routed("0x16", c.gnd), 1u);
  }
}

// A line the unit cannot serve is refused with nothing sent, and so is every
// operation after it.
TEST(PicEpromModules, ARefusedLineSendsNothing) {
  for (const char* tail : {"P16CXXX 8 pkg=18 cfg=0", "P16CXXX 8 fla=1024 pkg=16 cfg=0", "P16C505 5 cfg=0",
                           "P12C508 3 cfg=0", "P16C61 0"}) {
    SCOPED_TRACE(tail);
    PicSession session;
    session.sim.ClearRecord();
    session.Select("PIC", tail);
    for (int32_t op : {kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpWriteConfig, kOpReadConfig})
      EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

// A weak supply ends every operation of every unit before the programming
// voltage, VCC off.
TEST(PicEpromModules, AWeakSupplyEndsEveryOperationWithTheSuppliesOff) {
  for (const auto& [name, tail] : {std::pair{"PIC16C61", "P16C61 8"},
                                   std::pair{"PIC12C671", "P16CXXX 8 fla=1024 pkg=8 cfg=4"},
                                   std::pair{"PIC16C505", "P16C505 1 cfg=0"}, std::pair{"PIC12C508", "P12C508 1 cfg=0"}}) {
    PicSession session;
    ASSERT_TRUE(session.Select(name, tail));
    session.sim.weakSupply = true;
    for (int32_t op : {kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadConfig}) {
      SCOPED_TRACE(std::string(tail) + " " + std::to_string(op));
      session.ui.log.clear();
      session.sim.ClearRecord();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LastLog(), "Питание слабое!");
      EXPECT_TRUE(session.PowerIsOff());
      EXPECT_TRUE(session.sim.TraceWith("icsp 0x").empty()) << "no command after the check";
    }
  }
}

// The 12-bit parts' read keeps the twelve bits of each word: the high byte
// carries the low nibble only.
TEST(PicEpromModules, The12BitReadKeepsTwelveBits) {
  for (const auto& [name, tail] : {std::pair{"PIC16C505", "P16C505 1 cfg=0"}, std::pair{"PIC12C509", "P12C508 2 cfg=0"}}) {
    SCOPED_TRACE(tail);
    PicSession session;
    ASSERT_TRUE(session.Select(name, tail));
    std::fill(CodeBuffer, CodeBuffer + 0x800, 0xFF);
    EXPECT_EQ(session.Run(kOpRead), 0);
    for (size_t a = 1; a < 0x800; a += 2) ASSERT_EQ(CodeBuffer[a] & 0xF0, 0) << a;
  }
}

}  // namespace
