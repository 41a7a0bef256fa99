// The serial memory modules on programmers with firmware 6, which take built-in
// pin maps instead of configuration files: each module's map must give the
// simulator the configuration its commands need, and a chip round trips
// through it: write, verify, read back, and a cell that reads wrong found by
// verify at its address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/link_state.h"
#include "modules/memory/i2c_session.h"
#include "modules/memory/spi25_session.h"
#include "sim/chips/eeprom_25.h"
#include "sim/chips/flash_25.h"

namespace {

// One round trip of a chip already selected; `erases` for flash.
template <class Chip>
void RoundTrip(MemorySession& session, Chip& chip, bool erases) {
  session.sim.recording = false;
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  const std::vector<uint8_t> data = TestPattern(size, size);
  std::copy(data.begin(), data.end(), CodeBuffer);
  if (erases) {
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  }
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip.memory.begin()));
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::memset(CodeBuffer, 0, size);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));

  // In the first 64 bytes of the last kilobyte, which the 25-series fast verify compares too.
  const uint32_t planted = size > 1024 ? size - 1024 + 37 : size / 3;
  chip.faults.misread.push_back({planted, 0x10});
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(planted));
  EXPECT_EQ(ErrorValue, data[planted] ^ 0x10);
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
}

TEST(Firmware6RoundTrip, I2cEepromsThroughTheirPinMap) {
  const struct {
    const char* part;
    const char* tail;
  } cases[] = {{"24C02", "P24 2"}, {"24C16", "P24 5"}, {"24C32", "P24 6"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    I2cSession session;
    session.scope.Assume(2009, "6.00");
    auto chip = session.Insert(c.part);
    ASSERT_TRUE(chip);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    EXPECT_EQ(session.sim.ConfigurationName(), "i2c24c");
    EXPECT_TRUE(ConfigurationLoaded());
    RoundTrip(session, *chip, false);
  }
}

TEST(Firmware6RoundTrip, SpiMemoriesThroughTheirPinMaps) {
  const struct {
    const char* name;
    const char* tail;  // "" for the line of the device list
    bool flash;
    bool erases;  // the row has a chip-erase instruction
  } cases[] = {
      {"MX25L512", "", true, true},
      {"AT25640", "", false, false},
      {"MX25L512", "ACTRANS25 8 len=65536 pag=256 dly=5 era=4000 vcc=3300", true, false},  // the other DIP8 map
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.tail);
    SpiSession session;
    session.scope.Assume(3000, "6.00");
    std::shared_ptr<SpiChip> chip;
    if (c.flash) {
      chip = std::make_shared<Flash25>(*FindFlash25Part(c.name));
    } else {
      chip = std::make_shared<Eeprom25>(*FindEeprom25Part("25640"));
    }
    session.sim.InsertChip(chip, kSpiSocketRow);
    ASSERT_TRUE(*c.tail ? session.Select(c.name, c.tail) : session.SelectListed(c.name));
    EXPECT_EQ(session.sim.ConfigurationName(), "at25spi");
    EXPECT_TRUE(ConfigurationLoaded());
    RoundTrip(session, *chip, c.erases);
  }
}

// The in-circuit selections load the cable's maps.
TEST(Firmware6RoundTrip, InCircuitSelectionsLoadTheCablesMaps) {
  {
    I2cSession session;
    session.scope.Assume(2009, "6.00");
    ASSERT_TRUE(session.Select("24C02", "P24 2 isp=1"));
    EXPECT_EQ(session.sim.ConfigurationName(), "i2c24isp");
  }
  {
    SpiSession session;
    session.scope.Assume(3000, "6.00");
    ASSERT_TRUE(session.Select("MX25L512", "ACTRANS25 1 len=8192 pag=256 dly=5 era=4000 vcc=3300 isp=1"));
    EXPECT_EQ(session.sim.ConfigurationName(), "at25isp");
    EXPECT_TRUE(session.ui.messages.empty());
  }
}

}  // namespace
