// The 24-series EEPROMs driven pin by pin: P24C853 (on model 853, and under
// "vtm2003" on a programmer with an FPGA) and X24C00, against 24C models in the
// simulated socket: round trips, the transfers on the wire, a weak supply.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "modules/memory/pin_clocked_session.h"

namespace {

using Transfers = std::vector<std::vector<std::string>>;

// Write, verify, read back, with a stuck bit planted at `planted` first: the
// write leaves the chip's value there and its read-back fails at it, verify
// stops at it with that value, and the read gives back every byte as the chip
// holds it. Every location costs a
// transfer of its own here, so verify stops early and the read is left out
// where `readBack` says so.
void RoundTrip(PinClockedSession& session, Eeprom24C& chip, uint32_t planted, bool readBack = true) {
  session.sim.recording = false;
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  ASSERT_EQ(size, chip.part().size);
  ASSERT_LT(planted, size);
  const std::vector<uint8_t> data = TestPattern(size, size + 3);
  std::vector<uint8_t> held = data;
  held[planted] ^= 0x04;
  chip.faults.stuck.push_back({planted, 0x04, uint8_t(held[planted] & 0x04)});
  session.Load(data);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, int32_t(planted));
  EXPECT_EQ(ErrorValue, held[planted]);
  EXPECT_TRUE(chip.memory == held);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(planted));
  EXPECT_EQ(ErrorValue, held[planted]);
  if (readBack) {
    std::memset(CodeBuffer, 0, size);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(session.BufferHolds(held));
  }
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.ui.messages.empty());
}

TEST(BitI2c, P24C853RoundTripsThroughEveryAddressForm) {
  const struct {
    const char* part;
    const char* tail;
    int32_t model;
    uint32_t planted;
  } cases[] = {
      {"24C02", "P24C853 2", 853, 0xB5},
      {"24C16", "P24C853 5", 853, 0x6A3},    // block bits in the device byte
      {"24C256", "P24C853 9", 853, 0x4123},  // two address bytes
      {"X24C01", "P24C853 12", 853, 0x55},   // the address in the device byte
      {"24C02", "P24C853 2", 2009, 0x2E},    // under vtm2003
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    PinClockedSession session(c.model, "4.00");
    auto chip = session.Insert24(c.part);
    ASSERT_TRUE(chip);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    RoundTrip(session, *chip, c.planted);
  }
}

// A16 in the device byte: the write reaches the upper half, and verify reads it.
TEST(BitI2c, P24C853CoversThe24C1024ToItsEnd) {
  PinClockedSession session(853, "4.00");
  auto chip = session.Insert24("24C1024");
  ASSERT_TRUE(session.Select("AT24C1024", "P24C853 11"));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 0x1FFFF);
  RoundTrip(session, *chip, 0x10123, false);
}

TEST(BitI2c, X24C00RoundTrips) {
  // Model 853 drives the pins itself, with no configuration.
  const struct {
    int32_t model;
    const char* firmware;
  } cases[] = {{2009, "4.00"}, {2009, "6.00"}, {853, "4.00"}};
  for (const auto& [model, firmware] : cases) {
    SCOPED_TRACE(std::to_string(model) + " " + firmware);
    PinClockedSession session(model, firmware);
    auto chip = session.Insert24("X24C00");
    ASSERT_TRUE(session.Select("X24C00", "X24C00 1"));
    EXPECT_EQ(ChipInfo[lastCodeAddress], 15);
    RoundTrip(session, *chip, 11);
  }
}

// A 24C02 read: 256 random reads, eight to each 64-sample reply.
TEST(BitI2c, A24C02ReadIsThirtyTwoRepliesOfEightBytes) {
  PinClockedSession session(853, "4.00");
  session.Insert24("24C02");
  ASSERT_TRUE(session.Select("24C02", "P24C853 2"));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpRead), 0);
  std::vector<int> samplesPerReply;
  int samples = 0;
  for (const std::string& line : session.sim.trace) {
    if (line.rfind("latch ", 0) == 0) ++samples;
    if (line == "reply 64" && samples > 0) {
      samplesPerReply.push_back(samples);
      samples = 0;
    }
  }
  EXPECT_EQ(samplesPerReply, std::vector<int>(32, 64));
}

TEST(BitI2c, TheBytesOnTheWire) {
  {
    // 24C16 at 0x3FF: the block bits of the address in both device bytes.
    PinClockedSession session(853, "4.00");
    session.Insert24("24C16");
    ASSERT_TRUE(session.Select("24C16", "P24C853 5"));
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpRead), 0);
    const Transfers t = I2cTransfers(session.sim.trace, 21, 22);
    ASSERT_EQ(t.size(), 2 * 2048u);
    EXPECT_EQ(t[2 * 0x3FF], (std::vector<std::string>{"A6", "FF"}));
    EXPECT_EQ(t[2 * 0x3FF + 1], (std::vector<std::string>{"A7", "rd"}));
  }
  {
    // X24C00 address 15: command byte 0xBC reads it, 0x7C writes it (then the
    // poll); the write's read-back follows, to address 15 again.
    PinClockedSession session(2009, "4.00");
    session.Insert24("X24C00");
    ASSERT_TRUE(session.Select("X24C00", "X24C00 1"));
    CodeBuffer[15] = 0x96;
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpRead), 0);
    Transfers t = I2cTransfers(session.sim.trace, 21, 22);
    ASSERT_EQ(t.size(), 16u);
    EXPECT_EQ(t[15], (std::vector<std::string>{"BC", "rd"}));
    CodeBuffer[15] = 0x96;
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    t = I2cTransfers(session.sim.trace, 21, 22);
    ASSERT_EQ(t.size(), 32u + 17u);
    EXPECT_EQ(t[30], (std::vector<std::string>{"7C", "96"}));
    EXPECT_EQ(t[31], (std::vector<std::string>{"7C"}));
    EXPECT_EQ(t.back(), (std::vector<std::string>{"BC", "rd"}));
  }
}

TEST(BitI2c, AWriteCycleLongerThanTheChosenWaitIsReported) {
  PinClockedSession session(2009, "4.00");
  auto chip = session.Insert24("X24C00");
  ASSERT_TRUE(session.Select("X24C00", "X24C00 1"));
  session.sim.recording = false;
  Options[128] = 0;  // 1 ms, the chip takes 5
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Ошибка записи!"});
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_TRUE(session.PowerIsOff());
}

TEST(BitI2c, AWeakSupplyEndsEveryOperationWithThePowerOff) {
  const struct {
    const char* part;
    const char* tail;
    int32_t model;
  } cases[] = {{"24C02", "P24C853 2", 853}, {"X24C00", "X24C00 1", 2009}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    PinClockedSession session(c.model, "4.00");
    session.Insert24(c.part);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    session.sim.recording = false;
    session.sim.weakSupply = true;
    for (int32_t op : {kOpWrite, kOpVerify, kOpRead}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"}) << op;
      EXPECT_TRUE(session.PowerIsOff()) << op;
    }
  }
}

}  // namespace
