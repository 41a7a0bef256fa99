// The X24C00 on the bench: start, one command byte, acknowledge, data, stop.
#include <gtest/gtest.h>

#include "sim/chips/chip_socket.h"
#include "sim/chips/eeprom_24c.h"

namespace {

constexpr uint64_t kMs = 1'000'000;

// The operation sits in the top two bits and the address in bits 5 to 2, so a has to stay below
// 16: address 3 gives 0x8C to read and 0x4C to write.
uint8_t ReadCommand(uint8_t a) { return uint8_t(0x80 | a << 2); }
uint8_t WriteCommand(uint8_t a) { return uint8_t(0x40 | a << 2); }

struct BenchX24 {
  explicit BenchX24(int mv = 5000) : chip(*FindEeprom24Part("X24C00")), socket(chip), bus(socket) {
    socket.Power(mv);
  }
  // A command without acknowledge skips the data byte, but the stop goes out either way, so the
  // bus is idle for the next call.
  bool Write(uint8_t a, uint8_t v) {
    bus.Start();
    bool acked = bus.Send(WriteCommand(a)) && bus.Send(v);
    bus.Stop();
    return acked;
  }
  // The result is an int so that -1, for a command without acknowledge, cannot be mistaken for a
  // data byte of 0xFF.
  int Read(uint8_t a) {
    bus.Start();
    if (!bus.Send(ReadCommand(a))) return -1;
    uint8_t v = bus.Receive(false);
    bus.Stop();
    return v;
  }
  Eeprom24C chip;
  Socket8 socket;
  I2cMaster bus;
};

TEST(EepromX24C00, SixteenBytesEachWrittenAloneAndReadOnRoundTheEnd) {
  BenchX24 t;
  EXPECT_EQ(t.chip.memory.size(), 16u);
  EXPECT_EQ(ReadCommand(15), 0xBC);
  EXPECT_EQ(WriteCommand(15), 0x7C);
  for (uint8_t a = 0; a < 16; ++a) {
    ASSERT_TRUE(t.Write(a, uint8_t(0xA0 + a))) << int(a);
    EXPECT_TRUE(t.chip.Busy());
    EXPECT_EQ(t.Read(a), -1) << "no acknowledge while writing";
    t.socket.Wait(5 * kMs);
  }
  for (uint8_t a = 0; a < 16; ++a) EXPECT_EQ(t.Read(a), 0xA0 + a) << int(a);
  t.bus.Start();
  ASSERT_TRUE(t.bus.Send(ReadCommand(15)));
  // Acknowledging this byte asks the chip for another, and the address wraps from 15 to 0.
  EXPECT_EQ(t.bus.Receive(true), 0xAF);
  EXPECT_EQ(t.bus.Receive(false), 0xA0);
  t.bus.Stop();
  // The two bits after the address are not decoded.
  t.bus.Start();
  ASSERT_TRUE(t.bus.Send(uint8_t(ReadCommand(3) | 0x03)));
  EXPECT_EQ(t.bus.Receive(false), 0xA3);
  t.bus.Stop();
}

TEST(EepromX24C00, OtherInstructionsGetNoAcknowledgeAndThreeVoltsNoPower) {
  BenchX24 t;
  // Top bits 11 and 00, where a read has 10 and a write 01.
  for (uint8_t command : {0xC0, 0x0C}) {
    t.bus.Start();
    EXPECT_FALSE(t.bus.Send(command)) << int(command);
    t.bus.Stop();
  }
  BenchX24 low(3300);
  EXPECT_FALSE(low.Write(0, 0x00));
}

}  // namespace
