// The bridge under the STM loaders' names: their wiring, the one-byte pauses
// and the supply mode value that keeps the supply where it is.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/chips/stm32_loader.h"
#include "sim/config_uart_bridge.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

// The table pins each name's tx, rx and reset numbers. Most rows give 0 for reset; just the three
// socketed stm8isp names carry one, 13 for stm8isp32 and 22 for the 48 and 64 pin forms.
TEST(ConfigStmBridge, EveryNameIsTheBridgeWithItsWiring) {
  const struct {
    const char* name;
    int tx;
    int rx;
    int reset;
  } kCases[] = {
      {"stm32isp", kUartCableTxPin, kUartCableRxPin, 0}, {"stm32isp36", 10, 11, 0}, {"stm32isp48", 10, 11, 0},
      {"stm32isp64", 10, 11, 0},   {"stm32secu", kUartCableTxPin, kUartCableRxPin, 0},
      {"stm32secu36", 10, 11, 0},  {"stm32secu48", 10, 11, 0},  {"stm32secu64", 10, 11, 0},
      {"stm8isp", kUartCableTxPin, kUartCableRxPin, 0},         {"stm8isp32", 10, 11, 13},
      {"stm8isp48", 10, 11, 22},   {"stm8isp64", 10, 11, 22},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const UartBridgeWiring* w = FindUartBridgeWiring(c.name);
    // This has to be an ASSERT, because the lines below dereference the pointer.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->tx, c.tx);
    EXPECT_EQ(w->rx, c.rx);
    EXPECT_EQ(w->reset, c.reset);
    EXPECT_EQ(MakeSimConfiguration(c.name)->Name(), c.name);
  }
}

// The supply is first put on pin 26, then 0x103, whose low byte is 3, is sent; under this
// configuration pin 26 must stay powered and pin 3 must stay off.
TEST(ConfigStmBridge, SupplyModeThreeKeepsTheSupplyAndThePausesWait) {
  SimLinkScope scope(3000, "6.00");
  scope.Assume(3000, "6.00");
  SimProgrammer& sim = scope.sim;
  sim.SetConfiguration(MakeSimConfiguration("stm32isp48"));
  auto chip = std::make_shared<Stm32Loader>(*FindStm32LoaderPart("STM32F103C8"));
  sim.InsertChip(StmLoaderOn(chip, kStmLqfp48Place), 1);
  SetGndPin(25);
  SetVccLevel(3300);
  PutCmd1(0x65);
  PutCmd4(0x4F, 0x1D, 0, 1);
  PutCmd4(0x4F, 0x1E, 0, 100);
  PutCmd4(0x4F, 0x1F, 0, 11);
  PutCmd4(0x4F, 0x1C, 0x01, 0xF4);
  SetVccPin(26);
  SetVccPin(0x103);
  FlushCommands();
  EXPECT_TRUE(sim.pins[26].vcc);
  EXPECT_FALSE(sim.pins[3].vcc);
  // The connect's sync: 0x7F, the pause 0x1D, one capture.
  const uint64_t before = sim.now;
  PutCmd2(0x68, 0x7F);
  PutCmd1(0x1D);
  PutCmd1(0x69);
  uint8_t reply[64] = {};
  ReadReply64(reply);
  EXPECT_EQ(reply[0], kStmAck);
  // Only a lower bound, as the byte sent and the capture may take simulated time as well.
  EXPECT_GE(sim.now - before, kWait1D);
  PutCmd1(0x1C);
  FlushCommands();
  SetVccPin(0);
  FlushCommands();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
  // Elsewhere value 3 still routes the supply to pin 3.
  sim.SetConfiguration(MakeSimConfiguration("stc_isp"));
  // The same value 0x103 under another configuration does move the supply, which shows that the
  // exception belongs to the bridge.
  SetVccPin(40);
  SetVccPin(0x103);
  FlushCommands();
  EXPECT_TRUE(sim.pins[3].vcc);
  SetVccPin(0);
  FlushCommands();
}

}  // namespace
