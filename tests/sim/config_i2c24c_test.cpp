// The serial EEPROM configurations as an I2C target at the socket's lower end
// sees them: real start and stop conditions, bytes clocked in and out, the
// acknowledge clock, and the control lines.
#include "sim/config_i2c24c.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/power_pins.h"
#include "support/i2c_probe.h"
#include "support/sim_link.h"

namespace {

class I2c24cTest : public testing::Test {
 protected:
  I2c24cTest() : scope(2009, "6.00") {
    scope.Assume(2009, "6.00");
    scope.sim.SetConfiguration(MakeI2c24cConfiguration());
    probe = std::make_shared<I2cProbe>(0xA0);
    scope.sim.InsertChip(probe, 17);
    SetGndPin(20);
    SetVccLevel(5000);
    SetVccPin(24);
    PutCmd2(0x4A, 8);
    PutCmd2(0x4B, 8);
    FlushCommands();
  }
  static void Send(uint8_t byte) {
    PutCmd2(0x3A, byte);
    PutCmd1(0x1F);
  }
  static void Stop() {
    SetControlLine(1);
    ClearControlLine(2);
    ClearControlLine(1);
  }
  std::vector<std::string> EngineTrace() const { return scope.sim.TraceWith("i2c"); }

  SimLinkScope scope;
  std::shared_ptr<I2cProbe> probe;
};

TEST_F(I2c24cTest, TransactionsHaveRealStartsAndStopsAndBitsMoveWhileTheClockIsLow) {
  ClearControlLine(1);  // SDA up while SCL is low: no condition
  ClearControlLine(2);
  PutCmd1(0x1E);
  Send(0xA0);
  Send(0x55);  // every bit a change of SDA: none of them may read as a condition
  Send(0xAA);
  Stop();
  PutCmd1(0x1E);
  Send(0xA0);
  Send(0x55);
  PutCmd1(0x1E);
  Send(0xA1);
  PutCmd1(0x3B);
  PutCmd1(0x1F);  // no acknowledge from us: the probe stops sending
  Stop();
  ReadReply64(ReplyBuffer);

  EXPECT_EQ(probe->memory[0x55], 0xAA);
  EXPECT_EQ(ReplyBuffer[0], 0xAA);
  const std::vector<std::string> seen = {"start",    "0xA0 ack", "0x55 ack", "0xAA ack", "stop",      "start",
                                         "0xA0 ack", "0x55 ack", "start",    "0xA1 ack", "sent 0xAA", "stop"};
  EXPECT_EQ(probe->events, seen);
  const std::vector<std::string> engine = {"i2c start",        "i2c send 0xA0", "i2c ack",       "i2c send 0x55",
                                           "i2c ack",          "i2c send 0xAA", "i2c ack",       "i2c stop",
                                           "i2c start",        "i2c send 0xA0", "i2c ack",       "i2c send 0x55",
                                           "i2c ack",          "i2c start",     "i2c send 0xA1", "i2c ack",
                                           "i2c receive 0xAA", "i2c no ack",    "i2c stop"};
  EXPECT_EQ(EngineTrace(), engine);
  EXPECT_TRUE(scope.sim.errors.empty());
}

TEST_F(I2c24cTest, ControlLinesComeUpLowAndReachTheirPins) {
  for (int pin : {21, 22, 23, 17, 18, 19}) EXPECT_EQ(scope.sim.PinLevel(pin), 0) << pin;
  for (uint8_t line : {1, 2, 3, 4}) ClearControlLine(line);
  FlushCommands();
  for (int pin : {21, 22, 23, 17, 18, 19}) EXPECT_EQ(scope.sim.PinLevel(pin), 1) << pin;

  // The long stop: a stop, then a start again, both lines left low.
  probe->events.clear();
  for (uint8_t v : {1, 0x82, 0x81, 2, 1, 0x81, 0x82, 1, 2}) WriteRegister(0x12, v);
  FlushCommands();
  EXPECT_EQ(probe->events, (std::vector<std::string>{"start", "stop", "start"}));
  EXPECT_EQ(scope.sim.PinLevel(21), 0);
  EXPECT_EQ(scope.sim.PinLevel(22), 0);

  // On the cable SDA and SCL are pins 21 and 23, and lines 3 and 4 reach nothing.
  scope.sim.SetConfiguration(MakeI2c24IspConfiguration());
  scope.sim.pins[22].driven = 1;
  for (uint8_t line : {2, 3, 4}) SetControlLine(line);
  FlushCommands();
  EXPECT_EQ(scope.sim.PinLevel(23), 0);
  for (int pin : {17, 18, 19, 22}) EXPECT_EQ(scope.sim.PinLevel(pin), 1) << pin;
  EXPECT_TRUE(scope.sim.errors.empty());
}

}  // namespace
