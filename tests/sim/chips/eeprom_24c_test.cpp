#include "sim/chips/eeprom_24c.h"

#include <gtest/gtest.h>

#include <memory>

#include "sim/sim_programmer.h"
#include "sim/chips/chip_socket.h"
#include "sim/chips/eeprom_24rf08.h"

namespace {

constexpr uint64_t kMs = 1'000'000;

// A powered 24C chip with A0..A2 and WP low, and a master on its bus.
struct Bench24 {
  explicit Bench24(const char* name) : chip(*FindEeprom24Part(name)), socket(chip), bus(socket) {
    socket.Power(5000);
  }
  const Eeprom24Part& part() const { return chip.part(); }
  // Device byte (or the first byte of the early parts) for address a.
  uint8_t First(uint32_t a, bool read) const {
    if (part().commandByte) return uint8_t((read ? 0x80 : 0x40) | (a & 0x0F) << 2);
    if (part().addressBytes == 0) return uint8_t((a & 0x7F) << 1 | read);
    uint32_t block = (a >> (8 * part().addressBytes)) & uint32_t(part().blockBits >> 1);
    return uint8_t(0xA0 | block << 1 | read);
  }
  // Start, device byte and word address; false at the first missing acknowledge.
  bool Address(uint32_t a) {
    bus.Start();
    if (!bus.Send(First(a, false))) return false;
    if (part().addressBytes == 2 && !bus.Send(uint8_t(a >> 8))) return false;
    return part().addressBytes == 0 || bus.Send(uint8_t(a));
  }
  bool Write(uint32_t a, const std::vector<uint8_t>& data) {
    if (!Address(a)) return false;
    for (uint8_t b : data) {
      if (!bus.Send(b)) return false;
    }
    bus.Stop();
    return true;
  }
  // Random read of n bytes from a (a dummy write, then a repeated start).
  std::vector<uint8_t> Read(uint32_t a, size_t n) {
    std::vector<uint8_t> out;
    if (part().addressBytes != 0) {
      if (!Address(a)) return out;
    }
    bus.Start();
    if (!bus.Send(First(a, true))) return out;
    for (size_t i = 0; i < n; ++i) out.push_back(bus.Receive(i + 1 < n));
    bus.Stop();
    return out;
  }
  bool Acknowledges() {
    bus.Start();
    bool ack = bus.Send(First(0, false));
    bus.Stop();
    return ack;
  }
  Eeprom24C chip;
  Socket8 socket;
  I2cMaster bus;
};

TEST(Eeprom24C, EveryPartWritesAWrappingPageAndReadsOnPastTheEnd) {
  for (const Eeprom24Part& part : Eeprom24Parts()) {
    SCOPED_TRACE(part.name);
    Bench24 t(part.name.c_str());
    uint32_t lastPage = part.size - part.pageSize;
    uint32_t start = lastPage + part.pageSize / 2;
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i <= part.pageSize; ++i) data.push_back(uint8_t(i * 7 + 1));
    ASSERT_TRUE(t.Write(start, data));  // one byte more than the page: the first one is overwritten
    EXPECT_TRUE(t.chip.Busy());
    EXPECT_EQ(t.chip.memory[start], 0xFF) << "nothing lands before the write cycle ends";
    t.socket.Wait(part.writeNs);
    for (uint32_t i = 0; i < part.pageSize; ++i) {
      uint32_t at = lastPage + (part.pageSize / 2 + i) % part.pageSize;
      ASSERT_EQ(t.chip.memory[at], data[i == 0 ? part.pageSize : i]) << at;
    }
    EXPECT_EQ(t.chip.memory[lastPage - 1], 0xFF);
    t.chip.memory[0] = 0x5A;
    EXPECT_EQ(t.Read(part.size - 1, 2), (std::vector<uint8_t>{t.chip.memory[part.size - 1], 0x5A}));
  }
}

TEST(Eeprom24C, BlockBitsOfTheDeviceByteAddressTheUpperMemory) {
  const struct {
    const char* name;
    uint32_t address;
  } cases[] = {{"24C04", 0x1F0}, {"24C08", 0x2F1}, {"24C16", 0x7A2}, {"24C1024", 0x1ABCD}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench24 t(c.name);
    ASSERT_TRUE(t.Write(c.address, {0x42}));
    t.socket.Wait(5 * kMs);
    EXPECT_EQ(t.chip.memory[c.address], 0x42);
    EXPECT_EQ(t.Read(c.address, 1), std::vector<uint8_t>{0x42});
  }
}

TEST(Eeprom24C, ChipSelectPinsPickWhichDeviceBytesAreAnswered) {
  const struct {
    const char* name;
    int a0, a1, a2;
    uint8_t answered;  // bit k: device byte 0xA0 | k << 1 acknowledged
  } cases[] = {
      {"24C02", 1, 0, 1, 1 << 5},      {"24C02", 0, 0, 0, 1 << 0},
      {"24C04", 0, 1, 0, 0b00001100},  // A0 position is a block bit
      {"24C08", 0, 0, 1, 0b11110000},  {"24C16", 1, 1, 1, 0xFF},
      {"24C256", 0, 1, 1, 1 << 6},     {"24C1024", 0, 0, 1, 0b00110000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + std::to_string(c.a0) + std::to_string(c.a1) + std::to_string(c.a2));
    Bench24 t(c.name);
    t.socket.Set(1, c.a0);
    t.socket.Set(2, c.a1);
    t.socket.Set(3, c.a2);
    uint8_t answered = 0;
    for (int k = 0; k < 8; ++k) {
      t.bus.Start();
      if (t.bus.Send(uint8_t(0xA0 | k << 1))) answered |= uint8_t(1 << k);
      t.bus.Stop();
    }
    EXPECT_EQ(answered, c.answered);
    t.bus.Start();
    EXPECT_FALSE(t.bus.Send(0xB0)) << "another device type";
    t.bus.Stop();
  }
}

// The AT24RF08: its memory at 1010 with A2 strapped high whatever pins 1 to 3
// do, its ID and application area at 1011; each runs its own write cycle.
TEST(Eeprom24C, TheDualInterfacePartAnswersItsTwoCodes) {
  At24rf08 chip;
  Socket8 socket(chip);
  I2cMaster bus(socket);
  socket.Power(5000);
  uint16_t answered = 0;  // bit k: device byte 0xA0 | k << 1 acknowledged
  for (int k = 0; k < 16; ++k) {
    bus.Start();
    if (bus.Send(uint8_t(0xA0 | k << 1))) answered |= uint16_t(1 << k);
    bus.Stop();
  }
  EXPECT_EQ(answered, 0xF0F0) << "0xA8..0xAE and 0xB8..0xBE";

  // A page of the memory at 0x2F0 (block bits 10: A9 set, A8 clear), a byte of the area at 5.
  bus.Start();
  ASSERT_TRUE(bus.Send(0xAC));
  ASSERT_TRUE(bus.Send(0xF0));
  for (uint8_t b : {1, 2, 3}) ASSERT_TRUE(bus.Send(b));
  bus.Stop();
  bus.Start();
  EXPECT_TRUE(bus.Send(0xB8)) << "the other array is not busy";
  ASSERT_TRUE(bus.Send(5));
  ASSERT_TRUE(bus.Send(0x77));
  bus.Stop();
  bus.Start();
  EXPECT_FALSE(bus.Send(0xA8)) << "in its write cycle";
  bus.Stop();
  socket.Wait(5 * kMs);
  EXPECT_EQ(std::vector<uint8_t>(chip.memory.memory.begin() + 0x2F0, chip.memory.memory.begin() + 0x2F3),
            (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(chip.idArea.memory[5], 0x77);
  EXPECT_EQ(chip.idArea.memory.size(), 32u);

  // Reads back from the area's own counter.
  bus.Start();
  ASSERT_TRUE(bus.Send(0xB8));
  ASSERT_TRUE(bus.Send(5));
  bus.Start();
  ASSERT_TRUE(bus.Send(0xB9));
  EXPECT_EQ(bus.Receive(false), 0x77);
  bus.Stop();
}

TEST(Eeprom24C, NoAcknowledgeDuringTheWriteCycleAndNeverWhenItNeverEnds) {
  Bench24 t("24C02");
  ASSERT_TRUE(t.Write(0x10, {1, 2, 3}));
  EXPECT_FALSE(t.Acknowledges());
  t.socket.Wait(4 * kMs);
  EXPECT_FALSE(t.Acknowledges());
  t.socket.Wait(1 * kMs);
  EXPECT_TRUE(t.Acknowledges());
  EXPECT_EQ(t.Read(0x10, 3), (std::vector<uint8_t>{1, 2, 3}));

  Bench24 stuck("24C02");
  stuck.chip.faults.neverReady = true;
  ASSERT_TRUE(stuck.Write(0x10, {1}));
  stuck.socket.Wait(1000 * kMs);
  EXPECT_FALSE(stuck.Acknowledges());
  EXPECT_EQ(stuck.chip.memory[0x10], 0xFF);
}

TEST(Eeprom24C, WriteProtectTakesTheBytesButWritesNothing) {
  Bench24 t("24C64");
  t.socket.Set(7, 1);
  ASSERT_TRUE(t.Write(0x100, {9, 9}));
  EXPECT_FALSE(t.chip.Busy());
  EXPECT_TRUE(t.Acknowledges()) << "no write cycle was started";
  t.socket.Wait(5 * kMs);
  EXPECT_EQ(t.chip.memory[0x100], 0xFF);
}

TEST(Eeprom24C, AWriteNeedsAStopAfterWholeBytes) {
  Bench24 t("24C02");
  // Stop in the middle of the second data byte.
  ASSERT_TRUE(t.Address(0x20));
  ASSERT_TRUE(t.bus.Send(0x11));
  t.socket.Set(5, 0);
  t.bus.Clock();
  t.bus.Stop();
  EXPECT_FALSE(t.chip.Busy());
  // A repeated start instead of a stop.
  ASSERT_TRUE(t.Address(0x20));
  ASSERT_TRUE(t.bus.Send(0x22));
  t.bus.Start();
  t.bus.Stop();
  EXPECT_FALSE(t.chip.Busy());
  EXPECT_EQ(t.chip.memory[0x20], 0xFF);
}

TEST(Eeprom24C, AddressOnlyWriteSetsTheCounterForCurrentAddressReads) {
  Bench24 t("24C32");
  for (uint32_t i = 0; i < 4; ++i) t.chip.memory[0x300 + i] = uint8_t(0xC0 + i);
  ASSERT_TRUE(t.Address(0x300));
  t.bus.Stop();
  EXPECT_FALSE(t.chip.Busy());
  EXPECT_EQ(t.chip.AddressCounter(), 0x300u);
  for (uint8_t expected : {0xC0, 0xC1}) {  // two current-address reads, one byte each
    t.bus.Start();
    ASSERT_TRUE(t.bus.Send(0xA1));
    EXPECT_EQ(t.bus.Receive(false), expected);
    t.bus.Stop();
  }
  // After a master's no-acknowledge the chip lets go of SDA until the stop.
  t.bus.Start();
  ASSERT_TRUE(t.bus.Send(0xA1));
  EXPECT_EQ(t.bus.Receive(false), 0xC2);
  for (int i = 0; i < 8; ++i) {
    t.socket.Set(6, 1);
    EXPECT_EQ(t.chip.Output(5), -1);
    t.socket.Set(6, 0);
  }
  t.bus.Stop();
}

TEST(Eeprom24C, EarlyPartCarriesTheAddressInItsFirstByte) {
  Bench24 t("X24C01");
  ASSERT_TRUE(t.Write(0x7E, {1, 2, 3}));  // the page of four wraps: 7E, 7F, 7C
  t.socket.Wait(5 * kMs);
  EXPECT_EQ(t.chip.memory[0x7E], 1);
  EXPECT_EQ(t.chip.memory[0x7F], 2);
  EXPECT_EQ(t.chip.memory[0x7C], 3);
  EXPECT_EQ(t.chip.memory[0x7D], 0xFF);
  EXPECT_EQ(t.Read(0x7F, 3), (std::vector<uint8_t>{2, 0xFF, 0xFF}));  // on past the end to 0
}

TEST(Eeprom24C, DataChangedWithTheClockIsNeverAStartOrStop) {
  Bench24 t("24C02");
  t.chip.memory[0] = 0x3C;
  ASSERT_TRUE(t.Address(0));
  t.bus.Start();
  // Device byte 0xA1 with SDA set in the same update as each rising clock
  // and changed back in the same update as each falling one.
  for (int bit = 7; bit >= 0; --bit) {
    int level = 0xA1 >> bit & 1;
    t.socket.SetTogether({{5, level}, {6, 1}});
    t.socket.SetTogether({{5, 1 - level}, {6, 0}});
  }
  t.socket.Set(5, 1);
  t.socket.Set(6, 1);
  EXPECT_EQ(t.bus.Sda(), 0) << "acknowledged";
  t.socket.Set(6, 0);
  EXPECT_EQ(t.bus.Receive(false), 0x3C);
}

// The counter holds no promised value after power-up: a current-address read
// then gives some byte, and a different one after the next power-up.
TEST(Eeprom24C, TheAddressCounterComesUpAnywhere) {
  Bench24 t("24C02");
  for (uint32_t a = 0; a < 256; ++a) t.chip.memory[a] = uint8_t(a);
  std::vector<uint32_t> seen;
  for (int power = 0; power < 3; ++power) {
    t.socket.Power(0);
    t.socket.Power(5000);
    seen.push_back(t.chip.AddressCounter());
    t.bus.Start();
    ASSERT_TRUE(t.bus.Send(0xA1));
    EXPECT_EQ(t.bus.Receive(false), seen.back());
    t.bus.Stop();
  }
  EXPECT_NE(seen[0], 0u);
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);
  EXPECT_EQ(t.Read(0, 1), std::vector<uint8_t>{0}) << "a random read sets it first";
}

TEST(Eeprom24C, SilentWithoutGoodSupplyAndAWriteCutShortIsLost) {
  for (auto [mv, ground] : {std::pair{1500, true}, {6000, true}, {5000, false}}) {
    Bench24 t("24C02");
    t.socket.Power(mv, ground);
    EXPECT_FALSE(t.Acknowledges()) << mv << " mV, ground " << ground;
  }
  Bench24 t("24C02");
  t.socket.Power(2500);
  ASSERT_TRUE(t.Write(0x40, {7}));
  t.socket.Wait(2 * kMs);
  t.socket.Power(0);
  t.socket.Wait(10 * kMs);
  t.socket.Power(2500);
  EXPECT_EQ(t.chip.memory[0x40], 0xFF);
  EXPECT_TRUE(t.Acknowledges());
}

TEST(Eeprom24C, PlantedCellFaults) {
  Bench24 t("24C02");
  t.chip.faults.stuck.push_back({0x05, 0x81, 0x01});  // bit 7 stuck low, bit 0 stuck high
  t.chip.faults.misread.push_back({0x06, 0x10});
  ASSERT_TRUE(t.Write(0x04, {0x00, 0xF0, 0x22}));
  t.socket.Wait(5 * kMs);
  EXPECT_EQ(t.chip.memory[0x05], 0x71);
  EXPECT_EQ(t.chip.memory[0x06], 0x22);
  EXPECT_EQ(t.Read(0x04, 3), (std::vector<uint8_t>{0x00, 0x71, 0x32}));
}

// Through the programmer: a DIP8 from socket row 17 of a 40-pin socket
// (pins 1-4 on 17-20, pins 5-8 on 21-24), driven with raw pin commands.
TEST(Eeprom24C, AnswersThroughTheProgrammersSocket) {
  SimProgrammer sim;
  sim.model = 2006;
  auto chip = std::make_shared<Eeprom24C>(*FindEeprom24Part("24C02"));
  sim.InsertChip(chip, 17);
  ASSERT_EQ(sim.SocketPinOf(8), 24);
  const int sda = 21, scl = 22;
  CoreBits out;
  for (int pin : {17, 18, 19, 23}) out.Low(pin);  // A0..A2, WP
  out.High(sda);
  out.High(scl);
  out.Send(sim);

  // Start, device byte, acknowledge latched with SCL high.
  auto addressed = [&](uint8_t device) {
    out.Low(sda);
    out.Low(scl);
    for (int bit = 7; bit >= 0; --bit) {
      out.Drive(sda, device >> bit & 1);
      out.High(scl);
      out.Low(scl);
    }
    out.High(sda);
    out.High(scl);
    out.Latch(sda);
    out.Low(scl);
  };
  addressed(0xA0);
  EXPECT_EQ(out.Send(sim, 1), std::vector<uint8_t>{1}) << "no supply yet";

  out.Param(0x13, 50);  // 5.0 V
  out.Param(0x15, 24);
  out.Param(0x16, 20);
  out.Send(sim);
  out.High(sda);
  out.High(scl);  // a stop to end the unanswered attempt
  addressed(0xA0);
  for (uint8_t b : {0x30, 0xA5}) {
    for (int bit = 7; bit >= 0; --bit) {
      out.Drive(sda, b >> bit & 1);
      out.High(scl);
      out.Low(scl);
    }
    out.High(sda);
    out.High(scl);
    out.Latch(sda);
    out.Low(scl);
  }
  out.Low(sda);
  out.High(scl);
  out.High(sda);  // stop: the write cycle starts
  EXPECT_EQ(out.Send(sim, 3), (std::vector<uint8_t>{0, 0, 0}));
  uint8_t wait[] = {0x1B};
  sim.BulkOut(wait, 1);
  EXPECT_EQ(chip->memory[0x30], 0xA5);

  // Random read back: address 0x30, repeated start, read with no acknowledge.
  addressed(0xA0);
  for (int bit = 7; bit >= 0; --bit) {
    out.Drive(sda, 0x30 >> bit & 1);
    out.High(scl);
    out.Low(scl);
  }
  out.High(sda);
  out.High(scl);
  out.Low(scl);
  out.High(scl);
  addressed(0xA1);
  for (int bit = 0; bit < 8; ++bit) {
    out.High(scl);
    out.Latch(sda);
    out.Low(scl);
  }
  std::vector<uint8_t> reply = out.Send(sim, 10);
  ASSERT_EQ(reply.size(), 10u);
  EXPECT_EQ(reply[0], 0);
  EXPECT_EQ(reply[1], 0);
  uint8_t value = 0;
  for (int i = 2; i < 10; ++i) value = uint8_t(value << 1 | reply[size_t(i)]);
  EXPECT_EQ(value, 0xA5);
  EXPECT_TRUE(sim.errors.empty());
}

}  // namespace
