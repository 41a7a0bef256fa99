// The STM8 single-wire configurations: the entry sequence and the SWIM
// commands as the trace shows them, the bridge bytes that pass as no-ops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/config_swim.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

class ConfigSwimTest : public testing::Test {
 protected:
  // The scope is declared before the reference sim, so it exists by the time sim is bound to
  // scope.sim; keep the two members in that order.
  ConfigSwimTest() : scope(3000, "6.00"), sim(scope.sim) { scope.Assume(3000, "6.00"); }

  // Sends the mode once with 0x4A, then each byte with 0x5C. Mode 6 is followed by a command
  // number and mode 11 by that command's data; an empty list sends the mode alone.
  void Swim(uint8_t mode, const std::vector<uint8_t>& bytes) {
    PutCmd2(0x4A, mode);
    for (uint8_t b : bytes) PutCmd2(0x5C, b);
  }
  std::vector<std::string> Lines(const std::string& prefix) { return sim.TraceWith(prefix); }

  SimLinkScope scope;
  SimProgrammer& sim;
};

TEST_F(ConfigSwimTest, EveryNameDecodesTheSwimCommands) {
  for (const char* name : {"stm8swim", "stm8swim32", "stm8swim48", "stm8swim64"}) {
    SCOPED_TRACE(name);
    sim.SetConfiguration(MakeSimConfiguration(name));
    // The counts below are per name, so lines traced for the previous name must go first.
    sim.ClearRecord();
    // The entry: line commands, pulses, SRST, then one byte 0xA0 to 0x007F80.
    PutCmd1(0x65);
    PutCmd1(0x1B);
    // Together with the 0x65 sent before the long wait, these make four line commands, the four
    // "swim line" entries expected below; the 0x1A bytes between them are pauses.
    for (uint8_t b : {0x64, 0x1A, 0x65, 0x1A, 0x64, 0x1A}) PutCmd1(b);
    // The pulse count is 16 bits, high byte first: 0x03, 0x20 is 800 and 0x01, 0x90 in the next
    // command is 400.
    PutCmd4(0x4F, 0x20, 0x03, 0x20);
    PutCmd4(0x4F, 0x20, 0x01, 0x90);
    Swim(6, {0});
    PutCmd1(0x1B);
    Swim(6, {2});
    // The data is a count, a three-byte address with the high byte first, then the bytes to write:
    // one byte, 0xA0, at 0x007F80.
    Swim(11, {1, 0x00, 0x7F, 0x80, 0xA0});
    // Operation 28's read on the fly: 32 bytes from 0x007F80, nothing read back.
    Swim(6, {1});
    Swim(11, {0x20, 0x00, 0x7F, 0x80});
    FlushCommands();
    EXPECT_EQ(Lines("swim pulses"), (std::vector<std::string>{"swim pulses 800", "swim pulses 400"}));
    EXPECT_EQ(Lines("swim line").size(), 4u);
    EXPECT_EQ(Lines("swim SRST").size(), 1u);
    EXPECT_EQ(Lines("swim WOTF"), std::vector<std::string>{"swim WOTF 1 at 0x007F80: 0xA0"});
    EXPECT_EQ(Lines("swim ROTF"), std::vector<std::string>{"swim ROTF 32 at 0x007F80"});
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
  }
}

TEST_F(ConfigSwimTest, BridgeBytesPassAndACaptureLatchesZero) {
  sim.SetConfiguration(MakeSimConfiguration("stm8swim48"));
  for (uint8_t b : {0x43, 0xBC}) PutCmd2(0x68, b);
  PutCmd1(0x69);
  PutCmd2(0x68, 0xFF);
  PutCmd2(0x68, 0x00);
  PutCmd1(0x69);
  // Filled with 0xEE beforehand, so that a zero in either place must have come from a capture.
  uint8_t reply[64] = {0xEE, 0xEE};
  ReadReply64(reply);
  EXPECT_EQ(reply[0], 0x00);
  EXPECT_EQ(reply[1], 0x00);
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(ConfigSwimTest, PortZeroDrivesTheResetLine) {
  sim.SetConfiguration(MakeSimConfiguration("stm8swim32"));
  WritePort(0, 0);
  FlushCommands();
  EXPECT_EQ(sim.pins[13].driven, 0);
  WritePort(0, 1);
  FlushCommands();
  EXPECT_EQ(sim.pins[13].driven, 1);
}

TEST_F(ConfigSwimTest, WhatItDoesNotKnowIsAnError) {
  const struct {
    const char* what;
    std::vector<uint8_t> mode;
    std::vector<uint8_t> bytes;
  } kCases[] = {
      {"mode 7", {7}, {}},
      {"command 3", {6}, {3}},
      {"data with no command", {11}, {0x12}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    sim.SetConfiguration(MakeSimConfiguration("stm8swim"));
    // Emptied for each case, or an error left by the one before would satisfy the check.
    sim.errors.clear();
    Swim(c.mode[0], c.bytes);
    FlushCommands();
    EXPECT_FALSE(sim.errors.empty());
  }
  // The last case leaves its expected error behind, so the list is emptied before the fixture goes
  // away.
  sim.errors.clear();
}

}  // namespace
