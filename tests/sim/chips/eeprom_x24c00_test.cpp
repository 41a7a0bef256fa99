// The X24C00 on the bench: start, one command byte, acknowledge, data, stop.
#include "sim/chips/eeprom_x24c00.h"

#include <gtest/gtest.h>

#include "sim/chips/chip_socket.h"

namespace {

// Exercises the EEPROM model through an I2C master wired to a socket, looking into the chip's
// memory and busy flag where the bus alone cannot tell. The fixture powers the socket as it is
// built, so each test starts with a new chip. A write begins its cycle at the stop, and simulated
// time must pass before the chip acknowledges again.
constexpr uint64_t kMs = 1'000'000;

// The address sits in bits 5..2, below the two instruction bits: 15 gives 0x80 | 0x3C = 0xBC. An
// address above 15 would spill into the instruction.
uint8_t ReadCommand(uint8_t a) { return uint8_t(0x80 | a << 2); }
uint8_t WriteCommand(uint8_t a) { return uint8_t(0x40 | a << 2); }

struct BenchX24 {
  explicit BenchX24(int mv = 5000) : socket(chip), bus(socket) { socket.Power(mv); }
  bool Write(uint8_t a, uint8_t v) {
    bus.Start();
    // A refused command byte skips the data byte, but the stop still follows.
    bool acked = bus.Send(WriteCommand(a)) && bus.Send(v);
    bus.Stop();
    return acked;
  }
  int Read(uint8_t a) {
    bus.Start();
    if (!bus.Send(ReadCommand(a))) return -1;
    uint8_t v = bus.Receive(false);
    bus.Stop();
    return v;
  }
  // Declaration order matters: the socket is built from the chip, the bus from the socket.
  EepromX24C00 chip;
  Socket8 socket;
  I2cMaster bus;
};

TEST(EepromX24C00, EachOfSixteenBytesWritesAndReadsBack) {
  BenchX24 t;
  for (uint8_t a = 0; a < 16; ++a) {
    ASSERT_TRUE(t.Write(a, uint8_t(0xA0 + a))) << int(a);
    EXPECT_TRUE(t.chip.Busy());
    t.socket.Wait(5 * kMs);
    EXPECT_FALSE(t.chip.Busy());
  }
  EXPECT_EQ(ReadCommand(15), 0xBC);
  EXPECT_EQ(WriteCommand(15), 0x7C);
  for (uint8_t a = 0; a < 16; ++a) EXPECT_EQ(t.Read(a), 0xA0 + a) << int(a);
  // A sequential read goes on from 15 to 0.
  t.bus.Start();
  ASSERT_TRUE(t.bus.Send(ReadCommand(15)));
  EXPECT_EQ(t.bus.Receive(true), 0xAF);
  EXPECT_EQ(t.bus.Receive(false), 0xA0);
  t.bus.Stop();
  EXPECT_TRUE(t.socket.pins.errors.empty());
}

TEST(EepromX24C00, NoAcknowledgeWhileWritingOrForOtherInstructions) {
  BenchX24 t;
  t.chip.timing = BusyTime::Worst;
  ASSERT_TRUE(t.Write(3, 0x00));
  t.socket.Wait(5 * kMs);
  EXPECT_EQ(t.Read(3), -1) << "still writing at the typical time";
  t.socket.Wait(5 * kMs);
  EXPECT_EQ(t.Read(3), 0x00);
  t.bus.Start();
  EXPECT_FALSE(t.bus.Send(0xC0)) << "instruction 11";
  t.bus.Stop();
  t.bus.Start();
  EXPECT_FALSE(t.bus.Send(0x0C)) << "instruction 00";
  t.bus.Stop();
  // Without a stop the write never starts.
  t.bus.Start();
  ASSERT_TRUE(t.bus.Send(WriteCommand(4)));
  ASSERT_TRUE(t.bus.Send(0x12));
  EXPECT_FALSE(t.chip.Busy());
  // This second start drops the pending byte, so the stop after it commits nothing.
  t.bus.Start();
  t.bus.Stop();
  EXPECT_EQ(t.chip.memory[4], 0xFF);
}

TEST(EepromX24C00, ThreeVoltsDoNotPowerIt) {
  BenchX24 t(3300);
  EXPECT_FALSE(t.Write(0, 0x00));
  // Address 1, mask 0x80, level 0: 0xFF reads back as 0x7F.
  t.chip.faults.stuck.push_back({1, 0x80, 0x00});
  t.socket.Power(5000);
  ASSERT_TRUE(t.Write(1, 0xFF));
  t.socket.Wait(10 * kMs);
  EXPECT_EQ(t.Read(1), 0x7F) << "the stuck bit";
}

}  // namespace
